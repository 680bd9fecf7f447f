#!/usr/bin/env bash
# Runs zel_probe -image of the Linux build and zel_probe.exe of the Windows build (under
# wine) on every generated image fixture, and compares what they decode and compress: the
# printed lines (up to CR LF) and the written pixel, DXT1 and DXT5 files byte for byte.
# JPEG decodes may differ between libjpeg-turbo with SIMD (Linux) and plain C (Windows):
# their pixels are compared within JPEG_TOLERANCE (largest difference of one byte, default
# 0), and their DXT chains, made from those pixels, only when the pixels are equal.
#
#   image-parity.sh LINUX_PROBE WINDOWS_PROBE [WORK_DIR]
#
# WORK_DIR (default: a new temporary folder) receives the fixtures and the outputs.
# Fixtures are made by /usr/bin/python3 with Pillow and by ImageMagick's convert; files
# no tool writes (16-bit, top-down and odd-width 4-bit BMPs, DX10 DDS, a 16-bit TGA, TIM)
# by Python itself.
# Wine runs through cmake/wine-run, in the prefix of $LEGACYPORT_WINEPREFIX.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 LINUX_PROBE WINDOWS_PROBE [WORK_DIR]" >&2
  exit 2
fi
LINUX_PROBE=$(realpath "$1")
WINDOWS_PROBE=$(realpath "$2")
WINE_RUN=$(realpath "$(dirname "$0")/../../../cmake/wine-run")
WORK=${3:-$(mktemp -d)}
JPEG_TOLERANCE=${JPEG_TOLERANCE:-0}
# A run that does not end within RUN_TIMEOUT seconds counts as differing.
RUN_TIMEOUT=${RUN_TIMEOUT:-60}
mkdir -p "$WORK"
WORK=$(realpath "$WORK")
for program in "$LINUX_PROBE" "$WINDOWS_PROBE" "$WINE_RUN" /usr/bin/python3 /usr/bin/convert; do
  if [ ! -f "$program" ]; then
    echo "image-parity.sh: $program is missing" >&2
    exit 1
  fi
done

FIXTURES=$WORK/fixtures
rm -rf "$FIXTURES" "$WORK"/out-linux "$WORK"/out-windows
mkdir -p "$FIXTURES" "$WORK/out-linux" "$WORK/out-windows"

(cd "$FIXTURES" && /usr/bin/python3 - <<'EOF'
import random, struct
from PIL import Image

random.seed(1234)
def noise(w, h, opaque):
    return Image.frombytes("RGBA", (w, h), bytes(
        255 if (opaque and i % 4 == 3) else random.randrange(256) for i in range(w * h * 4)))
def gradient(w, h):
    return Image.frombytes("RGBA", (w, h), bytes(
        v for y in range(h) for x in range(w)
        for v in (x * 255 // max(w - 1, 1), y * 255 // max(h - 1, 1), (x + y) * 255 // max(w + h - 2, 1),
                  255 - x * 255 // max(w - 1, 1))))

noise(37, 23, True).save("src-opaque.png")
gradient(64, 48).save("src-alpha.png")
gradient(64, 64).save("src-square.png")  # ImageMagick writes DDS mip maps for square powers of two
gradient(130, 67).convert("RGB").save("src-smooth.png")

# Pillow's BMPs and PNGs.
Image.open("src-opaque.png").convert("RGB").save("pil24.bmp")
Image.open("src-opaque.png").convert("P").save("pil8.bmp")
Image.open("src-alpha.png").save("pil32.bmp")
Image.open("src-alpha.png").save("pil-rgba.png")
Image.open("src-opaque.png").convert("P").save("pil-palette.png")
Image.open("src-smooth.png").convert("L").save("pil-grey.png")
Image.open("src-smooth.png").save("pil-smooth.jpg", quality=90)
Image.open("src-opaque.png").convert("RGB").save("pil-444.jpg", quality=90, subsampling=0)
Image.open("src-smooth.png").save("pil-progressive.jpg", quality=85, progressive=True)

# BMPs no tool writes.
def bmp(name, bits, w, h, rows, palette=b"", info=40):
    stride = (bits * abs(w) + 31) // 32 * 4
    pal_off = 14 + info
    pix = pal_off + len(palette)
    body = b"".join(r.ljust(stride, b"\0") for r in (rows if h < 0 else rows[::-1]))
    header = struct.pack("<2sIHHI", b"BM", pix + len(body), 0, 0, pix)
    dib = struct.pack("<IiiHHIIiiII", info, w, h, 1, bits, 0, len(body), 2835, 2835,
                      len(palette) // 4, 0).ljust(info, b"\0")
    open(name, "wb").write(header + dib + palette + body)

src = Image.open("src-opaque.png").convert("RGB")
w, h = src.size
px = src.load()
rows16 = [b"".join(struct.pack("<H", (px[x, y][0] >> 3) << 10 | (px[x, y][1] >> 3) << 5 | px[x, y][2] >> 3)
                   for x in range(w)) for y in range(h)]
bmp("b16.bmp", 16, w, h, rows16)
bmp("b16-topdown.bmp", 16, w, -h, rows16)
rows24 = [b"".join(bytes((px[x, y][2], px[x, y][1], px[x, y][0])) for x in range(w)) for y in range(h)]
bmp("b24-topdown.bmp", 24, w, -h, rows24)
palette16 = b"".join(bytes((i * 9, 255 - i * 16, i * 16, 0)) for i in range(16))
for width in (1, 3, 5, 9):
    rows4 = []
    for y in range(4):
        idx = [(y * width + x) * 5 % 16 for x in range(width)]
        rows4.append(bytes(((idx[x] << 4) | (idx[x + 1] if x + 1 < width else 0)) for x in range(0, width, 2)))
    bmp("b4-%d.bmp" % width, 4, width, 4, rows4, palette16)
    bmp("b4-%d-topdown.bmp" % width, 4, width, -4, rows4, palette16)

# DDS with the DX10 header around block payloads the engine keeps as they are.
def dds_dx10(name, dxgi, w, h, block_bytes):
    payload = bytes(random.randrange(256) for _ in range(((w + 3) // 4) * ((h + 3) // 4) * block_bytes))
    pf = struct.pack("<II4sIIIII", 32, 4, b"DX10", 0, 0, 0, 0, 0)
    header = struct.pack("<IIIIIII44s", 124, 0x81007, h, w, len(payload), 0, 1, b"") + pf + \
        struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    dx10 = struct.pack("<IIIII", dxgi, 3, 0, 1, 0)
    open(name, "wb").write(b"DDS " + header + dx10 + payload)
dds_dx10("dx10-bc4.dds", 80, 16, 8, 8)
dds_dx10("dx10-bc5.dds", 83, 16, 8, 16)
dds_dx10("dx10-bc6h.dds", 95, 16, 8, 16)
dds_dx10("dx10-bc7.dds", 98, 16, 8, 16)

# PCX and TGA from Pillow.
Image.open("src-opaque.png").convert("RGB").save("pil-rgb.pcx")
Image.open("src-opaque.png").convert("P").save("pil-palette.pcx")
Image.open("src-alpha.png").save("pil-rgba.tga")
Image.open("src-alpha.png").save("pil-rgba-rle.tga", compression="tga_rle")
Image.open("src-opaque.png").convert("P").save("pil-palette-rle.tga", compression="tga_rle")
Image.open("src-smooth.png").convert("L").save("pil-grey-topdown.tga", orientation=1)

# A 16-bit TGA and TIM files, which no tool writes.
tga16 = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 16, 0x20) + b"".join(
    struct.pack("<H", (px[x, y][0] >> 3) << 10 | (px[x, y][1] >> 3) << 5 | px[x, y][2] >> 3 |
                (0x8000 if (x + y) % 3 else 0))
    for y in range(h) for x in range(w))
open("b16.tga", "wb").write(tga16)
def tim_picture(mode, words, rows, clut_width=0, clut_rows=0):
    data = struct.pack("<II", 0x10, mode | (8 if clut_rows else 0))
    if clut_rows:
        clut = [random.randrange(65536) for _ in range(clut_width * clut_rows)]
        data += struct.pack("<IHHHH", 12 + 2 * len(clut), 0, 480, clut_width, clut_rows)
        data += b"".join(struct.pack("<H", c) for c in clut)
    mask = 0x7777 if (mode == 0 and clut_width == 8) else 0xFFFF
    image = [random.randrange(65536) & mask for _ in range(words * rows)]
    data += struct.pack("<IHHHH", 12 + 2 * len(image), 320, 0, words, rows)
    return data + b"".join(struct.pack("<H", v) for v in image)
open("t-mode0.tim", "wb").write(tim_picture(0, 5, 9, 8, 2))
open("t-mode1.tim", "wb").write(tim_picture(1, 7, 6, 256, 1))
open("t-mode2.tim", "wb").write(tim_picture(2, 11, 7))
open("t-mode3.tim", "wb").write(tim_picture(3, 9, 5))
open("t-two.tim", "wb").write(tim_picture(2, 6, 4) + tim_picture(0, 4, 3, 16, 1) + b"tail")
EOF
)
(cd "$FIXTURES" &&
  /usr/bin/convert src-opaque.png -type TrueColor BMP3:im3.bmp &&
  /usr/bin/convert src-opaque.png -type TrueColor im124.bmp &&
  /usr/bin/convert src-opaque.png -type Palette -compress None BMP3:im8.bmp &&
  /usr/bin/convert src-opaque.png -colors 16 -type Palette -compress None BMP3:im4.bmp &&
  /usr/bin/convert src-smooth.png -sampling-factor 2x2 -quality 90 -define jpeg:restart-interval=2 im-restart.jpg &&
  /usr/bin/convert src-square.png -define dds:compression=dxt1 -define dds:mipmaps=3 im-dxt1.dds &&
  /usr/bin/convert src-square.png -define dds:compression=dxt5 -define dds:mipmaps=3 im-dxt5.dds &&
  /usr/bin/convert src-opaque.png -define dds:compression=none -define dds:mipmaps=0 im-24.dds &&
  /usr/bin/convert src-opaque.png -type Palette im-palette.pcx &&
  /usr/bin/convert src-alpha.png -type TrueColorAlpha im-rgba.pcx)

# The files the probes get: everything but the PNG sources of the conversions.
mapfile -t FILES < <(cd "$FIXTURES" && ls | grep -v '^src-' | sort)
failures=0
for file in "${FILES[@]}"; do
  (cd "$WORK" && timeout "$RUN_TIMEOUT" "$LINUX_PROBE" -image "fixtures/$file" "out-linux/$file" </dev/null \
    2>/dev/null | tr -d '\r' >"out-linux/$file.txt") || true
  set +e
  (cd "$WORK" && timeout "$RUN_TIMEOUT" "$WINE_RUN" "$WINDOWS_PROBE" -image "fixtures/$file" "out-windows/$file" \
    </dev/null 2>/dev/null >"out-windows/$file.raw")
  status=$?
  set -e
  tr -d '\r' <"$WORK/out-windows/$file.raw" >"$WORK/out-windows/$file.txt"
  verdict=same
  if [ "$status" -eq 124 ]; then
    verdict="timed out after $RUN_TIMEOUT s"
    failures=$((failures + 1))
    printf '%-24s %s\n' "$file" "$verdict"
    continue
  fi
  if [[ "$file" == *.jpg ]] && ! cmp -s "$WORK/out-linux/$file.pixels" "$WORK/out-windows/$file.pixels"; then
    largest=$(/usr/bin/python3 -c '
import sys
a = open(sys.argv[1], "rb").read(); b = open(sys.argv[2], "rb").read()
print(max((abs(x - y) for x, y in zip(a, b)), default=0) if len(a) == len(b) else 256)' \
      "$WORK/out-linux/$file.pixels" "$WORK/out-windows/$file.pixels")
    if [ "$largest" -le "$JPEG_TOLERANCE" ]; then
      verdict="pixels within $largest"
    else
      verdict="pixels differ by up to $largest"
      failures=$((failures + 1))
    fi
  else
    for part in txt pixels dxt1 dxt5; do
      if ! cmp -s "$WORK/out-linux/$file.$part" "$WORK/out-windows/$file.$part"; then
        verdict="$part differs"
        failures=$((failures + 1))
        break
      fi
    done
  fi
  # An empty Linux output means the probe did not run at all.
  if [ ! -s "$WORK/out-linux/$file.txt" ]; then
    verdict="no output"
    failures=$((failures + 1))
  fi
  printf '%-24s %s\n' "$file" "$verdict"
done
echo "${#FILES[@]} fixtures, $failures differing"
[ "$failures" -eq 0 ]
