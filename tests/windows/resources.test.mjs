// What the build puts into corvix.exe, read back from the file: a program of
// the graphical subsystem that needs no DLL but the system's, the icon group
// 32512 in the order 32, 16, 24, 48, 64, 256 (PNG images), the version
// information (0.1.0.0, five strings, language neutral, code page 1200) and the
// manifest (common controls 6.0.0.0, per-monitor DPI awareness); the main
// thread's stack reserve.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { readPe, readIconGroup, readVersion, resourceTypes } from './support/pe.mjs';

const { RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST } = resourceTypes;
const program = readPe(readFileSync(process.env.CORVIX_WINDOWS_PROGRAM));

// The DLLs every Windows has; a C or C++ runtime DLL here would be missing
// on a user's machine.
const systemDlls = new Set(['kernel32.dll', 'user32.dll', 'gdi32.dll', 'advapi32.dll', 'shell32.dll', 'ole32.dll',
  'oleaut32.dll', 'shlwapi.dll', 'shcore.dll', 'bcrypt.dll', 'msvcrt.dll', 'api-ms-win-crt-runtime-l1-1-0.dll',
  'ws2_32.dll', 'comctl32.dll', 'uuid.dll', 'version.dll']);

test('a program of the graphical subsystem that imports system DLLs only', () => {
  assert.equal(program.subsystem, 2, 'IMAGE_SUBSYSTEM_WINDOWS_GUI');
  for (const dll of program.imports) assert.ok(systemDlls.has(dll.toLowerCase()), `imports ${dll}`);
  assert.ok(program.imports.map((d) => d.toLowerCase()).includes('user32.dll'));
});

test("the main thread reserves the system's usual 1 MiB of stack", () => {
  // The GNU linker's default is 2 MiB; the deep start-up work has a thread of its own.
  assert.equal(program.stackReserve, 1 << 20);
});

test('every resource is language neutral', () => {
  assert.ok(program.resources.length > 0);
  for (const resource of program.resources) assert.equal(resource.language, 0, `type ${resource.type} id ${resource.id}`);
});

test('icon group 32512 holds the six PNG images in the required order', () => {
  const groups = program.resources.filter((r) => r.type === RT_GROUP_ICON);
  assert.deepEqual(groups.map((g) => g.id), [32512]);
  const images = readIconGroup(groups[0].data);
  assert.deepEqual(images.map((i) => [i.width, i.height, i.bitCount]),
    [[32, 32, 32], [16, 16, 32], [24, 24, 32], [48, 48, 32], [64, 64, 32], [256, 256, 32]]);
  for (const image of images) {
    const icon = program.resources.find((r) => r.type === RT_ICON && r.id === image.id);
    assert.ok(icon, `icon ${image.id}`);
    assert.equal(icon.data.length, image.bytes);
    assert.equal(icon.data.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', 'PNG-compressed');
  }
});

test('the version information names the product, its version and nothing else', () => {
  const [resource] = program.resources.filter((r) => r.type === RT_VERSION);
  const version = readVersion(resource.data);
  assert.equal(version.signature, 0xfeef04bd);
  assert.equal(version.fileVersion, '0.1.0.0');
  assert.equal(version.productVersion, '0.1.0.0');
  assert.deepEqual(version.strings, {
    '000004b0': {
      CompanyName: 'corvix', FileDescription: 'corvix', FileVersion: '0.1.0', ProductName: 'corvix', ProductVersion: '0.1.0',
    },
  });
  assert.deepEqual(version.translation, { language: 0, codePage: 1200 });
});

test('the manifest asks for common controls 6.0.0.0 and per-monitor DPI awareness', () => {
  const manifests = program.resources.filter((r) => r.type === RT_MANIFEST);
  assert.deepEqual(manifests.map((m) => m.id), [1]);
  const text = manifests[0].data.toString('utf8');
  assert.equal((text.match(/<dependentAssembly>/g) ?? []).length, 1);
  assert.match(text, /name="Microsoft\.Windows\.Common-Controls" version="6\.0\.0\.0"\s+processorArchitecture="\*"/);
  assert.match(text, /<dpiAwareness[^>]*>PerMonitorV2, PerMonitor<\/dpiAwareness>/);
});
