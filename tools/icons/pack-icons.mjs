// Writes the two icon containers from PNG files rendered by make-icons.sh:
//   node pack-icons.mjs ico OUT.ico 32.png 16.png ...   (images in the order given)
//   node pack-icons.mjs icns OUT.icns TYPE=FILE.png ...  (e.g. ic07=128.png)
// Both formats are plain containers of PNG streams, so no image tool is needed.
import { readFileSync, writeFileSync } from 'node:fs';

// Width and height of a PNG from its IHDR chunk; refuses anything that is no PNG.
function pngSize(bytes, name) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(signature) ||
      bytes.toString('latin1', 12, 16) !== 'IHDR') {
    throw new Error(`${name} is not a PNG file`);
  }
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// ICO: a 6-byte header, one 16-byte directory entry per image, then the PNG
// streams. A side of 256 is written as 0 in the one-byte width and height.
function writeIco(out, files) {
  const images = files.map((f) => ({ name: f, bytes: readFileSync(f) }));
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach((image, i) => {
    const { width, height } = pngSize(image.bytes, image.name);
    if (width > 256 || height > 256) throw new Error(`${image.name}: ICO images are at most 256 pixels`);
    const entry = 6 + 16 * i;
    header.writeUInt8(width === 256 ? 0 : width, entry);
    header.writeUInt8(height === 256 ? 0 : height, entry + 1);
    header.writeUInt8(0, entry + 2); // no palette
    header.writeUInt8(0, entry + 3);
    header.writeUInt16LE(1, entry + 4); // colour planes
    header.writeUInt16LE(32, entry + 6); // bits per pixel
    header.writeUInt32LE(image.bytes.length, entry + 8);
    header.writeUInt32LE(offset, entry + 12);
    offset += image.bytes.length;
  });
  writeFileSync(out, Buffer.concat([header, ...images.map((i) => i.bytes)]));
}

// Pixel side each ICNS PNG type must hold.
const ICNS_SIDES = {
  icp4: 16, icp5: 32, icp6: 64, ic07: 128, ic08: 256, ic09: 512, ic10: 1024,
  ic11: 32, ic12: 64, ic13: 256, ic14: 512,
};

// ICNS: "icns" and the total length, then per image its four-character type, its
// length including this 8-byte header, and the PNG stream (all big-endian).
function writeIcns(out, pairs) {
  const chunks = pairs.map((pair) => {
    const [type, file] = pair.split('=');
    const side = ICNS_SIDES[type];
    if (!side || !file) throw new Error(`bad ICNS entry "${pair}"`);
    const bytes = readFileSync(file);
    const { width, height } = pngSize(bytes, file);
    if (width !== side || height !== side) throw new Error(`${file}: ${type} needs ${side}x${side}`);
    const head = Buffer.alloc(8);
    head.write(type, 0, 'latin1');
    head.writeUInt32BE(bytes.length + 8, 4);
    return Buffer.concat([head, bytes]);
  });
  const body = Buffer.concat(chunks);
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'latin1');
  head.writeUInt32BE(body.length + 8, 4);
  writeFileSync(out, Buffer.concat([head, body]));
}

const [kind, out, ...inputs] = process.argv.slice(2);
if (kind === 'ico' && out && inputs.length) writeIco(out, inputs);
else if (kind === 'icns' && out && inputs.length) writeIcns(out, inputs);
else {
  console.error('usage: pack-icons.mjs ico OUT FILE.png... | icns OUT TYPE=FILE.png...');
  process.exit(2);
}
