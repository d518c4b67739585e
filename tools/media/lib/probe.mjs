// Reads what the media checks need straight from the file bytes, so the checks
// run with nothing but Node: a PNG's size from its header chunk, and a WebM's
// document type, codec, frame size and duration from its EBML header, segment
// information and first track.

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

export function pngSize(buf) {
  if (buf.length < 24 || !buf.subarray(0, 8).equals(PNG_SIGNATURE)) throw new Error('not a PNG file');
  if (buf.toString('latin1', 12, 16) !== 'IHDR') throw new Error('PNG without a header chunk first');
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20) };
}

// EBML element ids keep their length marker bits; sizes drop them. A size whose
// value bits are all ones means "unknown" (a live stream's open segment).
function readId(buf, pos) {
  const first = buf[pos];
  if (first === undefined) throw new Error('WebM ends inside an element id');
  let len = 1;
  while (len <= 4 && !(first & (0x80 >> (len - 1)))) len += 1;
  if (len > 4 || pos + len > buf.length) throw new Error('bad EBML element id');
  let id = 0;
  for (let i = 0; i < len; i += 1) id = id * 256 + buf[pos + i];
  return { id, len };
}

function readSize(buf, pos) {
  const first = buf[pos];
  if (first === undefined) throw new Error('WebM ends inside an element size');
  let len = 1;
  while (len <= 8 && !(first & (0x80 >> (len - 1)))) len += 1;
  if (len > 8 || pos + len > buf.length) throw new Error('bad EBML element size');
  let value = first & (0xff >> len);
  let allOnes = value === 0xff >> len;
  for (let i = 1; i < len; i += 1) {
    value = value * 256 + buf[pos + i];
    if (buf[pos + i] !== 0xff) allOnes = false;
  }
  return { size: allOnes ? null : value, len };
}

// Children of the element body [start, end): {id, start, end} of each payload.
function children(buf, start, end) {
  const out = [];
  let pos = start;
  while (pos < end) {
    const { id, len: il } = readId(buf, pos);
    const { size, len: sl } = readSize(buf, pos + il);
    const body = pos + il + sl;
    const stop = size === null ? end : body + size;
    if (stop > end) throw new Error(`WebM element 0x${id.toString(16)} runs past its parent`);
    out.push({ id, start: body, end: stop });
    pos = stop;
  }
  return out;
}

const uint = (buf, e) => {
  let v = 0;
  for (let i = e.start; i < e.end; i += 1) v = v * 256 + buf[i];
  return v;
};
const float = (buf, e) => {
  if (e.end - e.start === 4) return buf.readFloatBE(e.start);
  if (e.end - e.start === 8) return buf.readDoubleBE(e.start);
  throw new Error('WebM duration is neither a 4- nor an 8-byte float');
};
const str = (buf, e) => buf.toString('latin1', e.start, e.end).replace(/\0+$/, '');
const find = (list, id) => list.find((e) => e.id === id);

const ID = {
  EBML: 0x1a45dfa3, DocType: 0x4282, Segment: 0x18538067, Info: 0x1549a966, TimestampScale: 0x2ad7b1,
  Duration: 0x4489, Tracks: 0x1654ae6b, TrackEntry: 0xae, CodecID: 0x86, Video: 0xe0, PixelWidth: 0xb0,
  PixelHeight: 0xba,
};

export function webmInfo(buf) {
  const top = children(buf, 0, buf.length);
  const ebml = top[0];
  if (!ebml || ebml.id !== ID.EBML) throw new Error('not an EBML file');
  const docType = find(children(buf, ebml.start, ebml.end), ID.DocType);
  const segment = find(top, ID.Segment);
  if (!segment) throw new Error('WebM without a segment');
  const parts = children(buf, segment.start, segment.end);
  const info = find(parts, ID.Info);
  if (!info) throw new Error('WebM without segment information');
  const infoParts = children(buf, info.start, info.end);
  const scale = find(infoParts, ID.TimestampScale);
  const duration = find(infoParts, ID.Duration);
  const tracks = find(parts, ID.Tracks);
  const entry = tracks && find(children(buf, tracks.start, tracks.end), ID.TrackEntry);
  const entryParts = entry ? children(buf, entry.start, entry.end) : [];
  const codec = find(entryParts, ID.CodecID);
  const video = find(entryParts, ID.Video);
  const videoParts = video ? children(buf, video.start, video.end) : [];
  const w = find(videoParts, ID.PixelWidth);
  const h = find(videoParts, ID.PixelHeight);
  return {
    docType: docType ? str(buf, docType) : null,
    seconds: duration ? (float(buf, duration) * (scale ? uint(buf, scale) : 1e6)) / 1e9 : null,
    codec: codec ? str(buf, codec) : null,
    width: w ? uint(buf, w) : null,
    height: h ? uint(buf, h) : null,
  };
}
