// Attachments: which files are accepted and how they are described, size
// text, pasted-image names, and the reader and paste handler on a page.
import { nextFrame } from '../support/dom-env.mjs';
import { freshWorkspace, settle, toastText } from '../support/workspace-fixture.mjs';
import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { state } from '../../../client/state/state.js';
import {
  formatSize, pastedImageName, keepsPastedName, refusalFor, describeFile, FILE_SIZE_LIMIT,
} from '../../../client/state/attachments.js';
import { handleFiles, handlePaste, takeAttachments, pastedImageFiles } from '../../../client/controllers/attachments.js';
import { refs } from '../../../client/views/refs.js';

const MiB = 1024 * 1024;

describe('size text', () => {
  for (const [bytes, text] of [
    [0, '0 B'],
    [undefined, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10240, '10 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [100 * MiB, '100 MB'],
    [5 * 1024 * 1024 * 1024 * 1024, '5120 GB'],
  ]) {
    test(`${bytes} bytes read ${text}`, () => assert.equal(formatSize(bytes), text));
  }
});

describe('pasted image names', () => {
  const now = new Date('2026-07-23T09:05:02Z');
  for (const [type, position, name] of [
    ['image/png', 0, 'pasted-image-20260723-090502.png'],
    ['image/png', 1, 'pasted-image-20260723-090502-2.png'],
    ['image/jpeg', 0, 'pasted-image-20260723-090502.jpg'],
    ['image/gif', 3, 'pasted-image-20260723-090502-4.gif'],
    ['image/webp', 0, 'pasted-image-20260723-090502.webp'],
    ['image/bmp', 0, 'pasted-image-20260723-090502.bmp'],
    ['image/avif', 0, 'pasted-image-20260723-090502.avif'],
    ['image/svg+xml', 0, 'pasted-image-20260723-090502.png'],
    ['', 0, 'pasted-image-20260723-090502.png'],
  ]) {
    test(`${type || 'no type'} at ${position}`, () => assert.equal(pastedImageName(type, position, now), name));
  }

  for (const [name, kept] of [
    ['', false],
    ['image.png', false],
    ['IMAGE.JPEG', false],
    ['image.avif', false],
    ['image.tiff', true],
    ['my-image.png', true],
    ['screenshot.png', true],
  ]) {
    test(`${JSON.stringify(name)} ${kept ? 'keeps' : 'gets a generated'} name`, () => assert.equal(keepsPastedName(name), kept));
  }
});

describe('accepting and describing files', () => {
  const pending = [{ name: 'notes.md', size: 10 }];
  for (const [file, text] of [
    [{ name: 'big.bin', size: FILE_SIZE_LIMIT }, null],
    [{ name: 'big.bin', size: FILE_SIZE_LIMIT + 1 }, 'big.bin is larger than 100 MB.'],
    [{ name: 'Setup.EXE', size: 5 }, 'Setup.EXE is an executable package and cannot be attached.'],
    [{ name: 'tool.Msi', size: 5 }, 'tool.Msi is an executable package and cannot be attached.'],
    [{ name: 'report.exe.txt', size: 5 }, null],
    [{ name: 'notes.md', size: 10 }, 'notes.md is already attached.'],
    [{ name: 'notes.md', size: 11 }, null],
  ]) {
    test(`${file.name} (${file.size} bytes)`, () => assert.equal(refusalFor(file, pending)?.text ?? null, text));
  }

  test('a full list stops the walk', () => {
    const full = Array.from({ length: 50 }, (_, i) => ({ name: `f${i}`, size: i }));
    assert.deepEqual(refusalFor({ name: 'x', size: 1 }, full), { text: 'Only 50 files can be attached to one request.', stop: true });
  });

  for (const [name, type, kind, status, storedType] of [
    ['notes.txt', 'image/png', 'image', 'Ready', 'image/png'],
    ['data.bin', '', 'file', 'Metadata ready', 'application/octet-stream'],
    ['report.exe.txt', '', 'text', 'Ready', 'application/octet-stream'],
    ['table.CSV', 'application/vnd.ms-excel', 'text', 'Ready', 'application/vnd.ms-excel'],
    ['page', 'text/html', 'text', 'Ready', 'text/html'],
    ['deck.pdf', 'application/pdf', 'file', 'Metadata ready', 'application/pdf'],
  ]) {
    test(`${name} (${type || 'no type'}) is ${kind}`, () => {
      const record = describeFile({ name, type, size: 3 }, 0);
      assert.deepEqual({ kind: record.kind, status: record.parseStatus, type: record.type }, { kind, status, type: storedType });
      assert.match(record.id, /^file-0-[0-9a-z]{4}$/);
    });
  }
});

describe('reading files on the page', () => {
  beforeEach(() => freshWorkspace());

  test('images become data URLs, text is read and cut, other files are described only', async () => {
    const long = 'x'.repeat(60010);
    const result = await handleFiles([
      new File(['PNG'], 'notes.txt', { type: 'image/png' }),
      new File([long], 'long.md', { type: '' }),
      { name: 'data.bin', size: 4, type: '' },
    ]);
    assert.deepEqual(result, { added: 3, refused: [] });
    const [image, text, other] = state.attachments;
    assert.equal(image.dataUrl, 'data:image/png;base64,UE5H');
    assert.equal(image.parseStatus, 'Preview ready');
    assert.equal(text.text.length, 60000);
    assert.equal(text.parseStatus, 'Text parsed');
    assert.deepEqual(Object.keys(other).sort(), ['id', 'kind', 'name', 'parseStatus', 'size', 'type']);

    const pills = refs.attachmentList.querySelectorAll('.attachment-pill');
    assert.equal(pills.length, 3);
    assert.ok(pills[0].classList.contains('is-image'));
    assert.equal(pills[0].querySelector('.attachment-thumb').getAttribute('src'), image.dataUrl);
    assert.equal(pills[1].querySelector('.attachment-name').textContent, 'long.md (59 KB)');
    assert.equal(pills[2].querySelector('.attachment-meta').textContent, 'Metadata ready');
    assert.equal(refs.fileTable.querySelectorAll('.file-row')[2].textContent, 'data.bin' + 'file / 4 B');
    assert.ok(refs.composer.classList.contains('has-text'), 'pending files count as content');
    await nextFrame();
    assert.equal(refs.announcer.textContent, '3 attachments ready');
  });

  test('with 49 pending, the first of three is added and the walk stops at the limit', async () => {
    state.attachments = Array.from({ length: 49 }, (_, i) => ({ id: `f${i}`, name: `f${i}`, size: i, kind: 'file' }));
    let thirdLookedAt = false;
    const third = {
      get name() {
        thirdLookedAt = true;
        return 'c.bin';
      },
      size: 1,
      type: '',
    };
    const result = await handleFiles([{ name: 'a.bin', size: 1, type: '' }, { name: 'b.bin', size: 1, type: '' }, third]);
    assert.equal(state.attachments.length, 50);
    assert.deepEqual(result.refused, ['Only 50 files can be attached to one request.']);
    assert.equal(thirdLookedAt, false);
    assert.equal(toastText(), 'Only 50 files can be attached to one request.');
  });

  test('refusals keep the other files; the first is the toast, all are announced', async () => {
    const unreadable = { name: 'broken.md', size: 3, type: 'text/markdown', text: () => Promise.reject(new Error('gone')) };
    await handleFiles([
      { name: 'Setup.EXE', size: 2, type: '' },
      { name: 'ok.bin', size: 2, type: '' },
      unreadable,
      { name: 'ok.bin', size: 2, type: '' },
    ]);
    assert.deepEqual(state.attachments.map((a) => a.name), ['ok.bin']);
    assert.equal(toastText(), 'Setup.EXE is an executable package and cannot be attached.');
    await nextFrame();
    assert.equal(
      refs.announcer.textContent,
      'Setup.EXE is an executable package and cannot be attached. broken.md could not be read. Remove it and try again. ok.bin is already attached.',
    );
  });

  test('a file sent with a prompt can be attached again; the remove button drops one pill', async () => {
    await handleFiles([{ name: 'a.bin', size: 2, type: '' }, { name: 'b.bin', size: 2, type: '' }]);
    refs.attachmentList.querySelector('.attachment-remove').click();
    assert.deepEqual(state.attachments.map((a) => a.name), ['b.bin']);
    assert.equal(refs.attachmentList.querySelector('.attachment-remove').getAttribute('aria-label'), 'Remove attachment');
    takeAttachments();
    assert.equal(refs.fileTable.textContent, 'No files are attached to the current message.');
    const again = await handleFiles([{ name: 'b.bin', size: 2, type: '' }]);
    assert.equal(again.added, 1);
  });

  test('calls made while an earlier batch is read are checked against it', async () => {
    const first = handleFiles([new File(['same'], 'shot.png', { type: 'image/png' })]);
    const second = handleFiles([new File(['same'], 'shot.png', { type: 'image/png' })]);
    assert.equal((await first).added, 1);
    assert.deepEqual((await second).refused, ['shot.png is already attached.']);
  });
});

/** A clipboard as the paste event carries it. */
function clipboard({ text = '', items = [], files = [] }) {
  return {
    getData: (type) => (type === 'text/plain' ? text : ''),
    items: items.map((item) => ({ kind: item.kind, type: item.type, getAsFile: () => item.file || null })),
    files,
  };
}

function pasteEvent(data) {
  return { clipboardData: data, defaultPrevented: false, preventDefault() { this.defaultPrevented = true; } };
}

describe('pasting', () => {
  beforeEach(() => freshWorkspace());

  test('text goes in at the selection and an image after text is numbered by its position', async () => {
    const prompt = refs.prompt;
    prompt.value = 'Hello world';
    prompt.setSelectionRange(5, 5);
    let inputs = 0;
    prompt.addEventListener('input', () => (inputs += 1));
    const image = new File(['IMG'], 'image.png', { type: 'image/png' });
    const event = pasteEvent(clipboard({ text: ' big', items: [{ kind: 'string', type: 'text/plain' }, { kind: 'file', type: 'image/png', file: image }] }));
    await handlePaste(event);
    assert.ok(event.defaultPrevented);
    assert.equal(prompt.value, 'Hello big world');
    assert.equal(prompt.selectionStart, 9);
    assert.equal(inputs, 1);
    assert.match(state.attachments[0].name, /^pasted-image-\d{8}-\d{6}-2\.png$/);
    assert.equal(toastText(), '1 pasted image attached.');
  });

  test('without image items the file list is used, numbered among its images', () => {
    const now = new Date('2026-07-23T09:05:02Z');
    const files = [new File(['a'], 'notes.txt', { type: 'text/plain' }), new File(['b'], '', { type: 'image/jpeg' }), new File(['c'], 'kept.gif', { type: 'image/gif' })];
    const names = pastedImageFiles(clipboard({ files }), now).map((f) => f.name);
    assert.deepEqual(names, ['pasted-image-20260723-090502.jpg', 'kept.gif']);
  });

  test('the same screenshot pasted twice in one second is refused the second time', async () => {
    const now = new Date('2026-07-23T09:05:02Z');
    const shot = () => clipboard({ items: [{ kind: 'file', type: 'image/png', file: new File(['same'], 'image.png', { type: 'image/png' }) }] });
    await handleFiles(pastedImageFiles(shot(), now));
    const second = await handleFiles(pastedImageFiles(shot(), now));
    assert.deepEqual(second.refused, ['pasted-image-20260723-090502.png is already attached.']);
  });

  for (const [name, data] of [
    ['no clipboard data', null],
    ['only markup on the clipboard', clipboard({ items: [{ kind: 'string', type: 'text/html' }] })],
  ]) {
    test(`${name}: the browser pastes`, async () => {
      const event = pasteEvent(data);
      await handlePaste(event);
      assert.equal(event.defaultPrevented, false);
      await settle();
      assert.equal(state.attachments.length, 0);
    });
  }
});
