#!/usr/bin/python3
"""Reads PXAR texture archives on its own: its own parser of the layout, Pillow for the
block decoding (each mip level wrapped in a DDS header made here) and for the source PNGs.

  pxar_reader.py check ARCHIVE SCANDIR [options]   every layout invariant, and each entry
                                                   against its source image
  pxar_reader.py list ARCHIVE                      one line an entry
  pxar_reader.py view ARCHIVE OUTDIR               each entry's level 0 as a PNG
  pxar_reader.py psnr-dds DDSFILE PNGFILE          level-0 RGB PSNR of a DDS against a PNG
  pxar_reader.py pixel ARCHIVE INDEX X Y [LEVEL]   one decoded pixel of an entry as "r g b a"

check prints one line per finding and a summary; its exit code is 0 only when nothing
was found. Options of check:
  --entry-psnr DB      every entry with visible pixels reaches DB (RGB of visible pixels)
  --total-psnr DB      all entries together reach DB
  --block-mean-margin DB
                       every entry is within DB of storing one mean colour per 4 x 4 block
  --fast               no per-block exactness checks and no block-mean baseline
  --require-offsets    every image with a readable offsets file carries its offsets
"""

import io
import json
import math
import os
import struct
import sys
import zlib

from PIL import Image, ImageChops, ImageStat

HEADER = struct.Struct('<4sIIQ')
ENTRY = struct.Struct('<64sQIHHHHHHHHhh')
DXT1, DXT5 = 14, 16
FORMAT_NAMES = {0: 'RGB8', 1: 'RGBA8', 2: 'R8', 3: 'RG8', DXT1: 'DXT1', 15: 'DXT3', DXT5: 'DXT5'}
# Bytes per pixel of the uncompressed formats a failed compression may leave.
PIXEL_BYTES = {0: 3, 1: 4, 2: 1, 3: 2, 4: 8, 5: 2, 6: 4, 7: 16, 8: 4, 9: 8, 10: 4, 11: 4, 12: 4, 13: 5,
               17: 1, 18: 2, 19: 4, 20: 8, 21: 12, 22: 16, 23: 1, 24: 2, 25: 4, 26: 2, 27: 4, 28: 8,
               29: 4, 34: 2, 35: 4, 36: 8}
BLOCK_BYTES = {DXT1: 8, 15: 16, DXT5: 16, 30: 8, 31: 16, 32: 16, 33: 16}


class Entry:
    def __init__(self, index, raw):
        (name, self.offset, self.size, self.crop_x, self.crop_y, self.width, self.height, self.mips,
         self.format, self.source_width, self.source_height, self.offset_x, self.offset_y) = ENTRY.unpack(raw)
        self.index = index
        self.raw_name = name
        self.name = name.split(b'\0', 1)[0].decode('utf-8', 'replace')
        self.data = b''

    @property
    def loading(self):
        return 'loading_' in self.name

    @property
    def path(self):
        return self.name.replace('\\', '/')


def level_size(entry, level):
    return max(entry.width >> level, 1), max(entry.height >> level, 1)


def level_bytes(fmt, w, h):
    if fmt in BLOCK_BYTES:
        return ((w + 3) // 4) * ((h + 3) // 4) * BLOCK_BYTES[fmt]
    if fmt in PIXEL_BYTES:
        return w * h * PIXEL_BYTES[fmt]
    return None


def expected_mip_count(width, height):
    """Levels down to the last one of at least 4 pixels each way; fewer than 2 means 1."""
    n = 0
    while max(width >> n, 1) >= 4 and max(height >> n, 1) >= 4:
        n += 1
    return n if n >= 2 else 1


def read_archive(path, problems):
    data = open(path, 'rb').read()
    if len(data) < HEADER.size:
        problems.append('file of %d bytes holds no header' % len(data))
        return None, []
    magic, version, count, start = HEADER.unpack_from(data, 0)
    if magic != b'PXAR':
        problems.append('magic %r, not PXAR' % magic)
    if version != 2:
        problems.append('version %d, not 2' % version)
    if start != HEADER.size + ENTRY.size * count:
        problems.append('pixel data starts at %d, not 20 + 96 x %d' % (start, count))
    if start % 4:
        problems.append('pixel data start %d is no multiple of 4' % start)
    if len(data) < HEADER.size + ENTRY.size * count:
        problems.append('file of %d bytes is too short for %d entries' % (len(data), count))
        return (count, start), []
    entries = [Entry(i, data[HEADER.size + ENTRY.size * i:HEADER.size + ENTRY.size * (i + 1)]) for i in range(count)]
    expected_offset = 0
    for e in entries:
        where = 'entry %d (%s)' % (e.index, e.name)
        nul = e.raw_name.find(b'\0')
        if nul < 0 or nul > 63:
            problems.append('%s: name has no NUL within 64 bytes' % where)
        elif any(e.raw_name[nul:]):
            problems.append('%s: bytes after the name are not zero' % where)
        if e.offset != expected_offset:
            problems.append('%s: data offset %d, expected %d' % (where, e.offset, expected_offset))
        e.data = data[start + e.offset:start + e.offset + e.size]
        if len(e.data) != e.size:
            problems.append('%s: data runs past the end of the file' % where)
        expected_offset = e.offset + e.size
        if e.mips < 1:
            problems.append('%s: mip count 0' % where)
        total = 0
        for level in range(e.mips):
            size = level_bytes(e.format, *level_size(e, level))
            if size is None:
                problems.append('%s: unknown format %d' % (where, e.format))
                total = None
                break
            total += size
        if total is not None and total != e.size:
            problems.append('%s: data size %d, the levels need %d' % (where, e.size, total))
    if len(data) != start + expected_offset:
        problems.append('file is %d bytes, header, table and data make %d' % (len(data), start + expected_offset))
    return (count, start), entries


def dds_header(fourcc, width, height):
    """A DDS header for one level of DXT blocks."""
    pixel_format = struct.pack('<II4sIIIII', 32, 0x4, fourcc, 0, 0, 0, 0, 0)
    linear = ((width + 3) // 4) * ((height + 3) // 4) * (8 if fourcc == b'DXT1' else 16)
    header = struct.pack('<IIIIIII', 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000, height, width, linear, 0, 1)
    header += b'\0' * 44 + pixel_format + struct.pack('<IIIII', 0x1000, 0, 0, 0, 0)
    return b'DDS ' + header


def decode_level(entry, level):
    """The level as an RGBA Pillow image, or None for a format this reader cannot show."""
    w, h = level_size(entry, level)
    offset = sum(level_bytes(entry.format, *level_size(entry, k)) for k in range(level))
    size = level_bytes(entry.format, w, h)
    blob = entry.data[offset:offset + size]
    if entry.format in (DXT1, DXT5):
        # Pillow is given whole blocks and the picture is cut to the level's size after.
        pw, ph = (w + 3) // 4 * 4, (h + 3) // 4 * 4
        fourcc = b'DXT1' if entry.format == DXT1 else b'DXT5'
        image = Image.open(io.BytesIO(dds_header(fourcc, pw, ph) + blob))
        image.load()
        return image.convert('RGBA').crop((0, 0, w, h))
    if entry.format == 1:
        return Image.frombytes('RGBA', (w, h), blob)
    if entry.format == 0:
        return Image.frombytes('RGB', (w, h), blob).convert('RGBA')
    return None


def widen(lo, hi):
    """The builder's widening to a multiple of 4: towards 0 first, then past the far edge."""
    while (hi - lo) % 4:
        if lo != 0:
            lo -= 1
        else:
            hi += 1
    return lo, hi


def is_whole_png(data):
    """Signature, then chunks each whole with its checksum, up to IEND."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        return False
    at = 8
    while at + 12 <= len(data):
        length, kind = struct.unpack_from('>I4s', data, at)
        end = at + 12 + length
        if end > len(data):
            return False
        if struct.unpack_from('>I', data, end - 4)[0] != zlib.crc32(data[at + 4:end - 4]):
            return False
        if kind == b'IEND':
            return True
        at = end
    return False


def load_source(scan_dir, entry):
    """The source PNG as RGBA, or None when it is no whole PNG file (Pillow is more lenient
    with damaged files than a strict reader, so those are checked for layout alone)."""
    if not entry.path.lower().endswith('.png'):
        return None
    path = os.path.join(scan_dir, entry.path)
    try:
        if not is_whole_png(open(path, 'rb').read()):
            return None
        with Image.open(path) as image:
            if image.format != 'PNG':
                return None
            image.load()
            return image.convert('RGBA')
    except Exception:
        return None


def expected_offsets(scan_dir, entry):
    """What the builder stores from the offsets file; None when this reader cannot tell."""
    path = os.path.join(scan_dir, entry.path) + '.json'
    try:
        raw = open(path, 'rb').read()
    except OSError:
        return (0, 0)
    try:
        root = json.loads(raw.decode('utf-8'))
    except Exception:
        return None  # the builder's parser may accept what this one does not (comments)
    if root is None:
        return (0, 0)
    if not isinstance(root, dict):
        return (0, 0)

    def convert(value):
        if value is None:
            return 0
        if isinstance(value, bool):
            return int(value)
        if isinstance(value, int):
            return value if -2 ** 31 <= value < 2 ** 31 else False
        if isinstance(value, float):
            return int(value) if -2 ** 31 <= value <= 2 ** 31 - 1 else False
        return False

    x, y = convert(root.get('offset_x')), convert(root.get('offset_y'))
    if x is False or y is False:
        return (0, 0)
    low = lambda v: ((v & 0xffff) ^ 0x8000) - 0x8000
    return (low(x), low(y))


def expected_level0(entry, source):
    """Source pixels at (crop x + x, crop y + y), zero past the source's edge; loading
    images at (x, y)."""
    x0, y0 = (0, 0) if entry.loading else (entry.crop_x, entry.crop_y)
    canvas = Image.new('RGBA', (entry.width, entry.height), (0, 0, 0, 0))
    region = source.crop((x0, y0, min(x0 + entry.width, source.width), min(y0 + entry.height, source.height)))
    canvas.paste(region, (0, 0))
    return canvas


def squared_error(expected, decoded):
    """Sum of squared RGB differences over the visible pixels of expected, and their count."""
    mask = expected.getchannel('A').point(lambda a: 255 if a else 0)
    visible = ImageStat.Stat(mask).sum[0] / 255
    if visible == 0:
        return 0.0, 0
    diff = ImageChops.difference(expected.convert('RGB'), decoded.convert('RGB'))
    return sum(ImageStat.Stat(diff, mask).sum2), int(visible)


def psnr(sse, samples):
    if samples == 0:
        return None
    if sse == 0:
        return math.inf
    return 10 * math.log10(255 * 255 * samples / sse)


def block_mean_error(expected):
    """Sum of squared RGB errors of one mean colour per 4 x 4 block (visible pixels only)."""
    w, h = expected.size
    px = expected.load()
    sse = 0.0
    for by in range(0, h, 4):
        for bx in range(0, w, 4):
            pixels = [px[x, y] for y in range(by, min(by + 4, h)) for x in range(bx, min(bx + 4, w)) if px[x, y][3]]
            if not pixels:
                continue
            mean = [round(sum(p[c] for p in pixels) / len(pixels)) for c in range(3)]
            sse += sum((p[c] - mean[c]) ** 2 for p in pixels for c in range(3))
    return sse


def is_565_exact(rgb):
    r, g, b = rgb
    return ((r >> 3) << 3 | r >> 5) == r and ((g >> 2) << 2 | g >> 6) == g and ((b >> 3) << 3 | b >> 5) == b


def exact_block_faults(entry, expected, decoded):
    """Blocks whose alpha has at most two values must decode to that alpha exactly; blocks
    of one RGB565-exact colour must decode to it exactly."""
    faults = []
    w, h = expected.size
    ep, dp = expected.load(), decoded.load()
    for by in range(0, h, 4):
        for bx in range(0, w, 4):
            coords = [(x, y) for y in range(by, min(by + 4, h)) for x in range(bx, min(bx + 4, w))]
            alphas = {ep[c][3] for c in coords}
            if entry.format == DXT5 and len(alphas) <= 2:
                bad = [c for c in coords if dp[c][3] != ep[c][3]]
                if bad:
                    faults.append('block (%d,%d): alpha at %s is %d, expected %d'
                                  % (bx, by, bad[0], dp[bad[0]][3], ep[bad[0]][3]))
            colours = {ep[c][:3] for c in coords}
            if len(colours) == 1 and is_565_exact(next(iter(colours))):
                bad = [c for c in coords if dp[c][:3] != ep[c][:3]]
                if bad:
                    faults.append('block (%d,%d): colour at %s is %s, expected %s'
                                  % (bx, by, bad[0], dp[bad[0]][:3], ep[bad[0]][:3]))
    return faults


def visible_box(source):
    box = source.getchannel('A').getbbox()
    return box  # (x0, y0, x1, y1) or None


def check_entry(entry, scan_dir, options, problems, totals):
    where = 'entry %d (%s)' % (entry.index, entry.name)
    graphics_or_sprites = 'graphics\\' in entry.name or 'sprites\\' in entry.name

    # Every level decodes to its size.
    levels = []
    for level in range(entry.mips):
        try:
            image = decode_level(entry, level)
        except Exception as error:
            problems.append('%s: level %d does not decode: %s' % (where, level, error))
            return
        if image is not None and image.size != level_size(entry, level):
            problems.append('%s: level %d decodes to %s' % (where, level, image.size))
        levels.append(image)

    if entry.loading:
        if (entry.width, entry.height) != (entry.source_width, entry.source_height) and (entry.width, entry.height) != (0, 0):
            problems.append('%s: loading image stored at %dx%d, source %dx%d'
                            % (where, entry.width, entry.height, entry.source_width, entry.source_height))
        if (entry.offset_x, entry.offset_y) != (0, 0):
            problems.append('%s: loading image carries offsets' % where)
    elif entry.width % 4 or entry.height % 4:
        problems.append('%s: cropped size %dx%d is no multiple of 4' % (where, entry.width, entry.height))

    if (entry.width, entry.height) == (0, 0):
        # A failed load or an image without visible pixels: one DXT1 block.
        if (entry.format, entry.mips, entry.size) != (DXT1, 1, 8):
            problems.append('%s: 0 x 0 entry is not one DXT1 block' % where)
        totals['empty'] += 1
        source = load_source(scan_dir, entry)
        if source is not None and not entry.loading and visible_box(source) is not None:
            problems.append('%s: stored as 0 x 0 though its source has visible pixels' % where)
        return

    # Mip maps are made from level 0 of a picture the builder compressed itself.
    expected_mips = 1 if graphics_or_sprites else expected_mip_count(entry.width, entry.height)
    if entry.path.lower().endswith('.png') and entry.mips != expected_mips:
        problems.append('%s: %d mip levels, expected %d' % (where, entry.mips, expected_mips))

    if options['require_offsets'] and not entry.loading:
        offsets = expected_offsets(scan_dir, entry)
        if offsets is not None and offsets != (entry.offset_x, entry.offset_y):
            problems.append('%s: offsets %d,%d, the offsets file gives %d,%d'
                            % (where, entry.offset_x, entry.offset_y, offsets[0], offsets[1]))

    source = load_source(scan_dir, entry)
    if source is None:
        totals['layout_only'] += 1
        return
    if source.size != (entry.source_width, entry.source_height):
        problems.append('%s: source is %dx%d, entry says %dx%d'
                        % (where, source.width, source.height, entry.source_width, entry.source_height))
        return

    box = visible_box(source)
    if box is None:
        if not entry.loading:
            problems.append('%s: source has no visible pixels but the entry is %dx%d' % (where, entry.width, entry.height))
        elif (entry.crop_x, entry.crop_y) != (0, 0):
            problems.append('%s: invisible loading image with corner %d,%d' % (where, entry.crop_x, entry.crop_y))
        expected_format = DXT1
    else:
        x0, x1 = widen(box[0], box[2])
        y0, y1 = widen(box[1], box[3])
        if (entry.crop_x, entry.crop_y) != (x0, y0):
            problems.append('%s: crop corner %d,%d, the visible pixels give %d,%d'
                            % (where, entry.crop_x, entry.crop_y, x0, y0))
        if not entry.loading and (entry.width, entry.height) != (x1 - x0, y1 - y0):
            problems.append('%s: cropped to %dx%d, the visible pixels give %dx%d'
                            % (where, entry.width, entry.height, x1 - x0, y1 - y0))
        expected_format = DXT5
    if entry.format != expected_format:
        problems.append('%s: format %d, expected %d' % (where, entry.format, expected_format))
        return

    expected = expected_level0(entry, source)
    decoded = levels[0]
    sse, samples = squared_error(expected, decoded)
    totals['sse'] += sse
    totals['samples'] += samples * 3
    value = psnr(sse, samples * 3)
    totals['checked'] += 1
    if value is not None:
        totals['worst'] = min(totals['worst'], value)
        if options['entry_psnr'] is not None and value < options['entry_psnr']:
            problems.append('%s: PSNR %.2f dB below %.2f' % (where, value, options['entry_psnr']))
    if not options['fast']:
        for fault in exact_block_faults(entry, expected, decoded):
            problems.append('%s: %s' % (where, fault))
        if options['block_mean_margin'] is not None and samples:
            baseline = psnr(block_mean_error(expected), samples * 3)
            if value is not None and baseline is not None and value < baseline - options['block_mean_margin']:
                problems.append('%s: PSNR %.2f dB, one mean colour per block gives %.2f' % (where, value, baseline))


def command_check(args):
    options = {'entry_psnr': None, 'total_psnr': None, 'block_mean_margin': None, 'fast': False,
               'require_offsets': False}
    positional = []
    i = 0
    while i < len(args):
        arg = args[i]
        if arg in ('--entry-psnr', '--total-psnr', '--block-mean-margin'):
            options[arg[2:].replace('-', '_')] = float(args[i + 1])
            i += 2
            continue
        if arg == '--fast':
            options['fast'] = True
        elif arg == '--require-offsets':
            options['require_offsets'] = True
        else:
            positional.append(arg)
        i += 1
    if len(positional) != 2:
        return usage()
    archive, scan_dir = positional
    problems = []
    header, entries = read_archive(archive, problems)
    totals = {'sse': 0.0, 'samples': 0, 'worst': math.inf, 'checked': 0, 'empty': 0, 'layout_only': 0}
    if header is not None and not problems:
        for entry in entries:
            check_entry(entry, scan_dir, options, problems, totals)
    total = psnr(totals['sse'], totals['samples'])
    if total is not None and options['total_psnr'] is not None and total < options['total_psnr']:
        problems.append('PSNR of all entries %.2f dB below %.2f' % (total, options['total_psnr']))
    for problem in problems:
        print('FAULT ' + problem)
    fmt = lambda v: 'none' if v is None else ('inf' if v == math.inf else '%.2f' % v)
    print('entries %d, compared %d, empty %d, layout only %d, psnr total %s dB, worst %s dB, faults %d'
          % (len(entries), totals['checked'], totals['empty'], totals['layout_only'], fmt(total),
             fmt(None if totals['worst'] == math.inf and total is None else totals['worst']), len(problems)))
    return 1 if problems else 0


def command_list(args):
    if len(args) != 1:
        return usage()
    problems = []
    _, entries = read_archive(args[0], problems)
    for problem in problems:
        print('FAULT ' + problem, file=sys.stderr)
    print('name\tformat\tsize\tcrop\tlevels\toffsets')
    for e in entries:
        print('%s\t%s\t%dx%d\t%d,%d of %dx%d\t%d\t%d,%d'
              % (e.name, FORMAT_NAMES.get(e.format, str(e.format)), e.width, e.height, e.crop_x, e.crop_y,
                 e.source_width, e.source_height, e.mips, e.offset_x, e.offset_y))
    return 1 if problems else 0


def command_view(args):
    if len(args) != 2:
        return usage()
    problems = []
    _, entries = read_archive(args[0], problems)
    for problem in problems:
        print('FAULT ' + problem, file=sys.stderr)
    written = 0
    for e in entries:
        if e.width == 0 or e.height == 0:
            continue
        image = decode_level(e, 0) if e.data else None
        if image is None:
            continue
        target = os.path.join(args[1], e.path)
        if not target.lower().endswith('.png'):
            target += '.png'
        os.makedirs(os.path.dirname(target), exist_ok=True)
        image.save(target)
        written += 1
    print('%d of %d entries written to %s' % (written, len(entries), args[1]))
    return 1 if problems else 0


def command_psnr_dds(args):
    if len(args) != 2:
        return usage()
    with Image.open(args[0]) as dds:
        decoded = dds.convert('RGBA')
    with Image.open(args[1]) as png:
        source = png.convert('RGBA')
    if decoded.size != source.size:
        print('sizes differ: %s and %s' % (decoded.size, source.size))
        return 1
    sse, samples = squared_error(source, decoded)
    value = psnr(sse, samples * 3)
    print('psnr %s dB' % ('none' if value is None else ('inf' if value == math.inf else '%.2f' % value)))
    return 0


def command_pixel(args):
    if len(args) not in (4, 5):
        return usage()
    problems = []
    _, entries = read_archive(args[0], problems)
    index, x, y = int(args[1]), int(args[2]), int(args[3])
    level = int(args[4]) if len(args) == 5 else 0
    if problems or not 0 <= index < len(entries) or not 0 <= level < entries[index].mips:
        for problem in problems:
            print('FAULT ' + problem)
        print('no such entry or level')
        return 1
    image = decode_level(entries[index], level)
    if image is None or not (0 <= x < image.width and 0 <= y < image.height):
        print('no such pixel')
        return 1
    print('%d %d %d %d' % image.getpixel((x, y)))
    return 0


def usage():
    print(__doc__, file=sys.stderr)
    return 2


def main(argv):
    commands = {'check': command_check, 'list': command_list, 'view': command_view, 'psnr-dds': command_psnr_dds,
                'pixel': command_pixel}
    if len(argv) < 2 or argv[1] not in commands:
        return usage()
    return commands[argv[1]](argv[2:])


if __name__ == '__main__':
    sys.exit(main(sys.argv))
