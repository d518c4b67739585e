// The site generators' own rules, without a built site: the one escaping
// helper for markup and script elements, the record checks that stop a broken
// page from being generated, hostile record text staying text, and the
// verification settings' shapes.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, mkdir, readFile, writeFile, cp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { JSDOM } from 'jsdom';
import { ROOT } from './support.mjs';
import { checkRecord, loadRecords, pageNames } from '../../site/lib/records.mjs';
import { ROUTES } from '../../site/lib/site.mjs';
import { renderContentPage } from '../../site/templates/inner-page.mjs';
import { verificationFiles } from '../../site/generators/metadata.mjs';
import { escapeHtml, jsonForScript, html, raw } from '../../site/lib/escape.mjs';

const CONFIG = { origin: 'https://example.test', domain: 'example.test' };

describe('escaping', () => {
  test('escapeHtml', () => {
    const CASES = [
      ['&', '&amp;'], ['<', '&lt;'], ['>', '&gt;'], ['"', '&quot;'], ["'", '&#39;'],
      [`<a href="x" title='y'>Tom & Jerry</a>`, '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;Tom &amp; Jerry&lt;/a&gt;'],
      ['<img src=x onerror="a">', '&lt;img src=x onerror=&quot;a&quot;&gt;'],
      ['&amp;', '&amp;amp;'], ['', ''], [undefined, ''], [null, ''], [0, '0'], ['plain', 'plain'],
    ];
    for (const [input, expected] of CASES) assert.equal(escapeHtml(input), expected, String(input));
  });

  test('html`` escapes every value but marked markup, also inside lists', () => {
    const out = html`<p title="${'a"b'}">${['<x>', raw('<b>ok</b>')]}${false}${null}</p>`;
    assert.equal(String(out), '<p title="a&quot;b">&lt;x&gt;<b>ok</b></p>');
  });

  test('JSON for a script element cannot close it or open a comment', () => {
    const value = { a: '</script><script>alert(1)</script>', b: '<!-- x', c: 'line\u2028sep' };
    const text = jsonForScript(value);
    assert.ok(!text.includes('<'), text);
    assert.ok(!text.includes('\u2028'));
    assert.deepEqual(JSON.parse(text), value);
  });
});

async function record(key) {
  return JSON.parse(await readFile(path.join(ROOT, 'site', 'content', `${key.replaceAll('/', '-')}.json`), 'utf8'));
}

describe('content records', () => {
  // Each row breaks one rule of a valid record; the error must name the field.
  const FAULTS = [
    ['wrong key', (r) => { r.key = 'tools'; }, /key must be "features"/],
    ['missing title', (r) => { delete r.title; }, /title must be non-empty/],
    ['blank lead', (r) => { r.lead = '  '; }, /lead must be non-empty/],
    ['unknown shape', (r) => { r.shape = 'shape-wide'; }, /shape must be one of/],
    ['three facts', (r) => { r.facts.pop(); }, /facts must be a list of 4/],
    ['fact answer ending with a full stop', (r) => { r.facts[2].answer += '.'; }, /facts\[2\]\.answer must not end with punctuation/],
    ['five method cards', (r) => { r.method.items.pop(); }, /method\.items must be a list of 6/],
    ['unknown method layout', (r) => { r.method.layout = 'grid'; }, /method\.layout/],
    ['two details', (r) => { r.details.pop(); }, /details must be a list of 3/],
    ['four FAQ pairs', (r) => { r.faq.push({ q: 'Q?', a: 'A.' }); }, /faq must be a list of 3/],
    ['FAQ answer missing', (r) => { delete r.faq[1].a; }, /faq\[1\]\.a/],
    ['six related links', (r) => { r.related.push('/blog/'); }, /related must be a list of 4 to 5/],
    ['three follow-up pages', (r) => { r.followUp.pop(); }, /followUp must be a list of 4/],
    ['no intent blocks', (r) => { r.intent.blocks = []; }, /intent\.blocks must not be empty/],
    ['source that is not https', (r) => { r.sources = [{ label: 'x', note: 'y', href: 'javascript:alert(1)' }]; }, /sources\[0\]\.href must be an https address/],
  ];

  test('a record with a broken field stops the build with the field named', async () => {
    for (const [name, breakIt, message] of FAULTS) {
      const r = await record('features');
      breakIt(r);
      assert.throws(() => checkRecord(r, 'features'), message, name);
    }
  });

  test('the FAQ page needs five pairs', async () => {
    const r = await record('faq');
    checkRecord(r, 'faq');
    r.faq.pop();
    assert.throws(() => checkRecord(r, 'faq'), /faq must be a list of 5/);
  });

  test('the content folder must hold exactly the sixteen records', async () => {
    const root = await mkdtemp(path.join(tmpdir(), 'corvix-site-'));
    try {
      await mkdir(path.join(root, 'site'), { recursive: true });
      await cp(path.join(ROOT, 'site', 'content'), path.join(root, 'site', 'content'), { recursive: true });
      assert.equal((await loadRecords(root)).length, 16);
      await writeFile(path.join(root, 'site', 'content', 'tools.json'), '{ not json');
      await assert.rejects(loadRecords(root), /site\/content\/tools\.json/);
      await rm(path.join(root, 'site', 'content', 'tools.json'));
      await assert.rejects(loadRecords(root), /must hold exactly/);
    } finally {
      await rm(root, { recursive: true, force: true });
    }
  });

  test('a link to a page the site does not have stops the build', async () => {
    const records = await loadRecords(ROOT);
    const r = structuredClone(records.find((x) => x.key === 'features'));
    r.related[1] = '/nowhere/';
    const nameOf = pageNames(records, ROUTES);
    assert.throws(() => renderContentPage(r, { config: CONFIG, nameOf }), /no page is named for the route \/nowhere\//);
  });

  test('an unknown intent block stops the build', async () => {
    const r = await record('tools');
    r.intent.blocks.push({ type: 'carousel' });
    const records = await loadRecords(ROOT);
    assert.throws(() => renderContentPage(r, { config: CONFIG, nameOf: pageNames(records, ROUTES) }), /unknown intent block type "carousel"/);
  });
});

test('hostile record text stays text in the page and data in the structured FAQ', async () => {
  const records = await loadRecords(ROOT);
  const r = structuredClone(records.find((x) => x.key === 'features'));
  const hostile = `</script><script>window.pwned=1</script><img src=x onerror="alert('x')">`;
  r.lead = hostile;
  r.faq[0] = { q: `Is "${hostile}" safe?`, a: hostile };
  r.intent.blocks[0].rows[0][1] = hostile;
  const page = renderContentPage(r, { config: CONFIG, nameOf: pageNames(records, ROUTES) });
  const doc = new JSDOM(page).window.document;
  assert.deepEqual([...doc.querySelectorAll('script')].map((s) => s.getAttribute('type') ?? s.getAttribute('src')),
    ['application/ld+json', '/assets/analytics.js']);
  assert.equal(doc.querySelectorAll('img[onerror]').length, 0);
  assert.equal(doc.querySelector('.hero .lead').textContent, hostile);
  assert.equal(doc.querySelector('#intent tbody td').textContent, hostile);
  const faq = JSON.parse(doc.querySelector('script[type="application/ld+json"]').textContent)['@graph'][2];
  assert.deepEqual(faq.mainEntity[0].name, `Is "${hostile}" safe?`);
  assert.deepEqual(faq.mainEntity[0].acceptedAnswer.text, hostile);
  assert.equal(doc.querySelector('#faq summary').textContent, `Is "${hostile}" safe?`);
});

test('verification codes of the wrong shape stop the build', () => {
  const good = { bingSiteAuthCode: 'A'.repeat(32), ownershipKey: 'a'.repeat(32), startupRankingCode: '1'.repeat(16) };
  assert.deepEqual(verificationFiles({ verification: good }), {
    bing: 'BingSiteAuth.xml', keyFile: `${'a'.repeat(32)}.txt`, startupRanking: `startupranking${'1'.repeat(16)}.html`,
  });
  const BAD = [
    ['lower-case Bing code', { bingSiteAuthCode: 'a'.repeat(32) }, /bingSiteAuthCode/],
    ['short key', { ownershipKey: 'a'.repeat(31) }, /ownershipKey/],
    ['key with a path', { ownershipKey: `../${'a'.repeat(29)}` }, /ownershipKey/],
    ['15-digit number', { startupRankingCode: '1'.repeat(15) }, /startupRankingCode/],
  ];
  for (const [name, change, message] of BAD) {
    assert.throws(() => verificationFiles({ verification: { ...good, ...change } }), message, name);
  }
  assert.throws(() => verificationFiles({}), /bingSiteAuthCode/);
});
