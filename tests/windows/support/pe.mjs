// A small reader of Windows programs (PE32+): the subsystem, the imported DLLs
// and the resources (icon groups, icons, version information, manifest), enough
// to check what the build put into corvix.exe without running it.
const RT_ICON = 3;
const RT_GROUP_ICON = 14;
const RT_VERSION = 16;
const RT_MANIFEST = 24;
export const resourceTypes = { RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST };

export function readPe(bytes) {
  const pe = bytes.readUInt32LE(0x3c);
  if (bytes.toString('latin1', pe, pe + 4) !== 'PE\0\0') throw new Error('not a PE file');
  const coff = pe + 4;
  const sectionCount = bytes.readUInt16LE(coff + 2);
  const optionalSize = bytes.readUInt16LE(coff + 16);
  const optional = coff + 20;
  if (bytes.readUInt16LE(optional) !== 0x20b) throw new Error('not PE32+');
  const subsystem = bytes.readUInt16LE(optional + 68);
  // What the system reserves for the main thread's stack.
  const stackReserve = Number(bytes.readBigUInt64LE(optional + 72));
  const directory = (index) => ({
    rva: bytes.readUInt32LE(optional + 112 + index * 8),
    size: bytes.readUInt32LE(optional + 116 + index * 8),
  });
  const sections = [];
  for (let i = 0; i < sectionCount; i += 1) {
    const at = optional + optionalSize + i * 40;
    sections.push({
      name: bytes.toString('latin1', at, at + 8).replace(/\0+$/, ''),
      virtualSize: bytes.readUInt32LE(at + 8),
      rva: bytes.readUInt32LE(at + 12),
      rawSize: bytes.readUInt32LE(at + 16),
      rawOffset: bytes.readUInt32LE(at + 20),
    });
  }
  const offsetOf = (rva) => {
    const section = sections.find((s) => rva >= s.rva && rva < s.rva + Math.max(s.virtualSize, s.rawSize));
    if (!section) throw new Error(`RVA ${rva} is in no section`);
    return rva - section.rva + section.rawOffset;
  };
  const cString = (at) => bytes.toString('latin1', at, bytes.indexOf(0, at));

  const imports = [];
  const importDirectory = directory(1);
  if (importDirectory.rva) {
    for (let at = offsetOf(importDirectory.rva); bytes.readUInt32LE(at + 12) !== 0; at += 20) {
      imports.push(cString(offsetOf(bytes.readUInt32LE(at + 12))));
    }
  }

  const resources = [];
  const resourceDirectory = directory(2);
  if (resourceDirectory.rva) {
    const base = offsetOf(resourceDirectory.rva);
    const entries = (at) => {
      const count = bytes.readUInt16LE(at + 12) + bytes.readUInt16LE(at + 14);
      return Array.from({ length: count }, (_, i) => ({
        id: bytes.readUInt32LE(at + 16 + i * 8),
        target: bytes.readUInt32LE(at + 20 + i * 8),
      }));
    };
    for (const type of entries(base)) {
      for (const name of entries(base + (type.target & 0x7fffffff))) {
        for (const language of entries(base + (name.target & 0x7fffffff))) {
          const leaf = base + language.target;
          const dataAt = offsetOf(bytes.readUInt32LE(leaf));
          resources.push({
            type: type.id,
            id: name.id,
            language: language.id,
            data: bytes.subarray(dataAt, dataAt + bytes.readUInt32LE(leaf + 4)),
          });
        }
      }
    }
  }
  return { subsystem, stackReserve, imports, resources };
}

// RT_GROUP_ICON: the images in their order, with size and resource id.
export function readIconGroup(data) {
  const count = data.readUInt16LE(4);
  return Array.from({ length: count }, (_, i) => {
    const at = 6 + i * 14;
    return {
      width: data[at] || 256,
      height: data[at + 1] || 256,
      bitCount: data.readUInt16LE(at + 6),
      bytes: data.readUInt32LE(at + 8),
      id: data.readUInt16LE(at + 12),
    };
  });
}

// RT_VERSION: the fixed part's versions and every string, by string table.
export function readVersion(data) {
  const align = (at) => (at + 3) & ~3;
  const block = (at) => {
    const length = data.readUInt16LE(at);
    const valueLength = data.readUInt16LE(at + 2);
    const textual = data.readUInt16LE(at + 4) === 1;
    let end = at + 6;
    while (data.readUInt16LE(end) !== 0) end += 2;
    const key = data.toString('utf16le', at + 6, end);
    const valueAt = align(end + 2);
    const valueBytes = textual ? valueLength * 2 : valueLength;
    const value = data.subarray(valueAt, valueAt + valueBytes);
    const children = [];
    for (let child = align(valueAt + valueBytes); child < at + length; ) {
      const parsed = block(child);
      children.push(parsed);
      child = align(child + parsed.length);
    }
    return { length, key, textual, value, children };
  };
  const root = block(0);
  const fixed = root.value;
  const version = (ms, ls) => [ms >>> 16, ms & 0xffff, ls >>> 16, ls & 0xffff].join('.');
  const strings = {};
  let translation = null;
  for (const child of root.children) {
    if (child.key === 'StringFileInfo') {
      for (const table of child.children) {
        strings[table.key] = Object.fromEntries(
          table.children.map((s) => [s.key, s.value.toString('utf16le').replace(/\0+$/, '')]));
      }
    } else if (child.key === 'VarFileInfo') {
      const value = child.children[0].value;
      translation = { language: value.readUInt16LE(0), codePage: value.readUInt16LE(2) };
    }
  }
  return {
    signature: fixed.readUInt32LE(0),
    fileVersion: version(fixed.readUInt32LE(8), fixed.readUInt32LE(12)),
    productVersion: version(fixed.readUInt32LE(16), fixed.readUInt32LE(20)),
    strings,
    translation,
  };
}
