#!/usr/bin/python3
"""Arranges kegsplit's output and the high-resolution walls into the folders pxarpack scans.

  pxar_scan_tree.py DUMPFMT HIRES OUTDIR

  DUMPFMT  the ./dumpfmt folder that `kegsplit -convert` wrote
  HIRES    the folder of high-resolution wall PNGs (its subfolders are kept)
  OUTDIR   the scan tree to make; it must not exist yet, or be empty

The tree:
  graphics/        every PNG at the top of DUMPFMT that is no sprite frame (pictures, fonts,
                   shapes), with its offsets file
  sprites/         the sprite frames (sprite_*.png), with their offsets files
  textures/        DUMPFMT/unique/textures/*.png
  textures/flats/  DUMPFMT/unique/flats/*.png
  hires/           everything below HIRES
Files are copied byte for byte, so offsets files keep their line ends.
"""

import os
import shutil
import sys


def copy_files(source_dir, target_dir, accept):
    os.makedirs(target_dir, exist_ok=True)
    count = 0
    for name in sorted(os.listdir(source_dir)):
        path = os.path.join(source_dir, name)
        if os.path.isfile(path) and accept(name):
            shutil.copyfile(path, os.path.join(target_dir, name))
            count += 1
    return count


def is_image_or_offsets(name):
    return name.endswith('.png') or name.endswith('.png.json')


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    dumpfmt, hires, out = argv[1:]
    for folder in (dumpfmt, hires):
        if not os.path.isdir(folder):
            print('pxar_scan_tree: %s is not a folder' % folder, file=sys.stderr)
            return 1
    if os.path.exists(out) and (not os.path.isdir(out) or os.listdir(out)):
        print('pxar_scan_tree: %s exists and is not an empty folder' % out, file=sys.stderr)
        return 1

    counts = {}
    counts['graphics'] = copy_files(dumpfmt, os.path.join(out, 'graphics'),
                                    lambda n: is_image_or_offsets(n) and not n.startswith('sprite_'))
    counts['sprites'] = copy_files(dumpfmt, os.path.join(out, 'sprites'),
                                   lambda n: is_image_or_offsets(n) and n.startswith('sprite_'))
    counts['textures'] = copy_files(os.path.join(dumpfmt, 'unique', 'textures'), os.path.join(out, 'textures'),
                                    lambda n: n.endswith('.png'))
    counts['textures/flats'] = copy_files(os.path.join(dumpfmt, 'unique', 'flats'),
                                          os.path.join(out, 'textures', 'flats'), lambda n: n.endswith('.png'))
    shutil.copytree(hires, os.path.join(out, 'hires'))
    counts['hires'] = sum(len(files) for _, _, files in os.walk(os.path.join(out, 'hires')))
    print('scan tree %s: %s' % (out, ', '.join('%s %d' % item for item in counts.items())))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
