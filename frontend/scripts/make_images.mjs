// Draws the two bitmaps of the page once: the logo (src/assets/brimwell_logo.png) and the small picture
// public/logo.jpg. Their bytes are kept in the repository; run this only to change the pictures:
//   node scripts/make_images.mjs
import { deflateSync } from 'node:zlib';
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));

const kSize = 256;
const kSamples = 4; // per axis, for smooth edges

// The lightning bolt of the navigation's first icon, in its 24-unit box.
const kBolt = [
  [13, 2],
  [3, 14],
  [12, 14],
  [11, 22],
  [21, 10],
  [12, 10],
];

function insidePolygon(x, y, points) {
  let inside = false;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    const [xi, yi] = points[i];
    const [xj, yj] = points[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

function insideRoundedSquare(x, y, inset, radius) {
  const lo = inset + radius;
  const hi = kSize - inset - radius;
  const cx = Math.min(Math.max(x, lo), hi);
  const cy = Math.min(Math.max(y, lo), hi);
  return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius && x >= inset && x <= kSize - inset;
}

// One sample of the picture: [r, g, b, a] with a in 0..1.
function sample(x, y) {
  const boltScale = 150 / 24;
  const boltOffset = (kSize - 150) / 2;
  const u = (x - boltOffset) / boltScale;
  const v = (y - boltOffset) / boltScale;
  if (insidePolygon(u, v, kBolt)) {
    const t = Math.min(Math.max((v - 2) / 20, 0), 1);
    return [0xd1 + (0x6b - 0xd1) * t, 0xd5 + (0x72 - 0xd5) * t, 0xdb + (0x80 - 0xdb) * t, 1];
  }
  if (insideRoundedSquare(x, y, 14, 50)) return [0x15, 0x16, 0x1a, 1];
  if (insideRoundedSquare(x, y, 8, 56)) return [0x2a, 0x2a, 0x2e, 1];
  return [0, 0, 0, 0];
}

function drawLogo() {
  const rgba = Buffer.alloc(kSize * kSize * 4);
  for (let y = 0; y < kSize; ++y) {
    for (let x = 0; x < kSize; ++x) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < kSamples; ++sy) {
        for (let sx = 0; sx < kSamples; ++sx) {
          const [sr, sg, sb, sa] = sample(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
          r += sr * sa;
          g += sg * sa;
          b += sb * sa;
          a += sa;
        }
      }
      const o = (y * kSize + x) * 4;
      if (a > 0) {
        rgba[o] = Math.round(r / a);
        rgba[o + 1] = Math.round(g / a);
        rgba[o + 2] = Math.round(b / a);
      }
      rgba[o + 3] = Math.round((a / (kSamples * kSamples)) * 255);
    }
  }
  return rgba;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function encodePng(rgba, width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per channel
  header[9] = 6; // RGBA
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; ++y) {
    rows[y * (width * 4 + 1)] = 0; // no filter
    rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    pngChunk('IDAT', deflateSync(rows, { level: 9 })),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

// A baseline grey-scale JPEG in which every 8 x 8 block is one flat tone (only DC coefficients), which
// keeps the encoder to a few lines: a mosaic of the logo on the window's background.
function encodeMosaicJpeg(rgba) {
  const blocks = 8;
  const side = blocks * 8;
  const step = kSize / blocks;
  const tones = [];
  for (let by = 0; by < blocks; ++by) {
    for (let bx = 0; bx < blocks; ++bx) {
      let sum = 0;
      for (let y = by * step; y < (by + 1) * step; ++y) {
        for (let x = bx * step; x < (bx + 1) * step; ++x) {
          const o = (y * kSize + x) * 4;
          const alpha = rgba[o + 3] / 255;
          const grey = 0.299 * rgba[o] + 0.587 * rgba[o + 1] + 0.114 * rgba[o + 2];
          sum += grey * alpha + 0x13 * (1 - alpha);
        }
      }
      tones.push(sum / (step * step));
    }
  }

  const dcBits = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0];
  const dcValues = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11];
  const dcCodes = [];
  let code = 0;
  let k = 0;
  for (let length = 1; length <= 16; ++length) {
    for (let i = 0; i < dcBits[length - 1]; ++i) dcCodes[dcValues[k++]] = { code: code++, length };
    code <<= 1;
  }

  const out = [];
  let acc = 0;
  let accBits = 0;
  const putBits = (value, length) => {
    for (let i = length - 1; i >= 0; --i) {
      acc = (acc << 1) | ((value >> i) & 1);
      if (++accBits === 8) {
        out.push(acc);
        if (acc === 0xff) out.push(0);
        acc = 0;
        accBits = 0;
      }
    }
  };
  let previous = 0;
  for (const tone of tones) {
    const dc = Math.round(8 * (tone - 128));
    const diff = dc - previous;
    previous = dc;
    const category = diff === 0 ? 0 : Math.floor(Math.log2(Math.abs(diff))) + 1;
    putBits(dcCodes[category].code, dcCodes[category].length);
    if (category > 0) putBits(diff >= 0 ? diff : diff + (1 << category) - 1, category);
    putBits(0, 1); // end of block: the AC table's only code
  }
  if (accBits > 0) putBits(0xff, 8 - accBits);

  const segment = (marker, body) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body];
  const bytes = [
    0xff, 0xd8,
    ...segment(0xe0, [0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0]),
    ...segment(0xdb, [0, ...new Array(64).fill(1)]),
    ...segment(0xc0, [8, side >> 8, side & 0xff, side >> 8, side & 0xff, 1, 1, 0x11, 0]),
    ...segment(0xc4, [0x00, ...dcBits, ...dcValues]),
    ...segment(0xc4, [0x10, 1, ...new Array(15).fill(0), 0x00]),
    ...segment(0xda, [1, 1, 0x00, 0, 63, 0]),
    ...out,
    0xff, 0xd9,
  ];
  return Buffer.from(bytes);
}

const logo = drawLogo();
writeFileSync(`${root}src/assets/brimwell_logo.png`, encodePng(logo, kSize, kSize));
writeFileSync(`${root}public/logo.jpg`, encodeMosaicJpeg(logo));
