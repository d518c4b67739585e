// Loads and checks the content-page records in site/content/. A record that is
// missing a field, or has the wrong number of facts, method cards, details or
// FAQ pairs, stops the build with a message naming the record and the field,
// so that a broken page is never generated.
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { CONTENT_KEYS, mediaKey } from './site.mjs';

/**
 * @typedef {{area: string, answer: string}} Fact
 * @typedef {{title: string, text: string}} MethodCard
 * @typedef {{q: string, a: string}} FaqPair
 * @typedef {{label: string, href: string, note: string}} Source
 * @typedef {{value: string, caption: string}} StatCell
 * @typedef {{type: string, [field: string]: unknown}} IntentBlock
 * @typedef {object} ContentRecord
 * @property {string} key          route without outer slashes ("vs/glm-5-2")
 * @property {string} title
 * @property {string} description
 * @property {string} name
 * @property {string} topic
 * @property {string} format
 * @property {string} shape        body class ("shape-hub")
 * @property {string} lead
 * @property {string} second
 * @property {StatCell[]} [stats]   replaces the default summary cells
 * @property {Fact[]} facts
 * @property {{heading: string, blocks: IntentBlock[]}} intent
 * @property {{layout: 'steps'|'minis', items: MethodCard[]}} method
 * @property {string[]} details
 * @property {{paragraph: string, signals: string[]}} checklist
 * @property {FaqPair[]} faq
 * @property {Source[]} [sources]
 * @property {string[]} related    routes
 * @property {string[]} followUp   routes
 */

export const SHAPES = ['shape-hub', 'shape-lab', 'shape-guide', 'shape-split', 'shape-review', 'shape-compare', 'shape-faq'];

/** File name of a record: the media key plus ".json". */
export function recordFile(key) {
  return `${mediaKey(key)}.json`;
}

/** Reads every record, checks it, and returns them in the fixed page order. */
export async function loadRecords(root) {
  const dir = path.join(root, 'site', 'content');
  const files = (await readdir(dir)).filter((f) => f.endsWith('.json')).sort();
  const expected = CONTENT_KEYS.map(recordFile).sort();
  if (JSON.stringify(files) !== JSON.stringify(expected)) {
    throw new Error(`site/content must hold exactly ${expected.join(', ')}; found ${files.join(', ')}`);
  }
  const records = [];
  for (const key of CONTENT_KEYS) {
    const file = path.join(dir, recordFile(key));
    let record;
    try {
      record = JSON.parse(await readFile(file, 'utf8'));
    } catch (err) {
      throw new Error(`${path.relative(root, file)}: ${err.message}`);
    }
    checkRecord(record, key);
    records.push(record);
  }
  return records;
}

/** Throws when the record does not have the shape the template needs. */
export function checkRecord(r, key) {
  const fail = (what) => { throw new Error(`content record ${key}: ${what}`); };
  const text = (value, name) => {
    if (typeof value !== 'string' || value.trim() === '') fail(`${name} must be non-empty text`);
  };
  const list = (value, name, min, max = min) => {
    if (!Array.isArray(value) || value.length < min || value.length > max) {
      fail(`${name} must be a list of ${min === max ? min : `${min} to ${max}`} entries`);
    }
  };
  if (r.key !== key) fail(`key must be "${key}"`);
  for (const name of ['title', 'description', 'name', 'topic', 'format', 'lead', 'second']) text(r[name], name);
  if (!SHAPES.includes(r.shape)) fail(`shape must be one of ${SHAPES.join(', ')}`);
  list(r.facts, 'facts', 4);
  r.facts.forEach((f, i) => {
    text(f.area, `facts[${i}].area`);
    text(f.answer, `facts[${i}].answer`);
    // The checkpoint cards append ". This supports ..." to each answer.
    if (/[.!?]$/.test(f.answer.trim())) fail(`facts[${i}].answer must not end with punctuation`);
  });
  if (r.stats !== undefined) {
    list(r.stats, 'stats', 4);
    r.stats.forEach((s, i) => { text(s.value, `stats[${i}].value`); text(s.caption, `stats[${i}].caption`); });
  }
  if (!r.intent || typeof r.intent !== 'object') fail('intent is missing');
  text(r.intent.heading, 'intent.heading');
  if (!Array.isArray(r.intent.blocks) || r.intent.blocks.length === 0) fail('intent.blocks must not be empty');
  if (!r.method || !['steps', 'minis'].includes(r.method.layout)) fail('method.layout must be "steps" or "minis"');
  list(r.method.items, 'method.items', 6);
  r.method.items.forEach((m, i) => { text(m.title, `method.items[${i}].title`); text(m.text, `method.items[${i}].text`); });
  list(r.details, 'details', 3);
  r.details.forEach((d, i) => text(d, `details[${i}]`));
  if (!r.checklist) fail('checklist is missing');
  text(r.checklist.paragraph, 'checklist.paragraph');
  list(r.checklist.signals, 'checklist.signals', 3, 8);
  r.checklist.signals.forEach((s, i) => text(s, `checklist.signals[${i}]`));
  list(r.faq, 'faq', key === 'faq' ? 5 : 3);
  r.faq.forEach((p, i) => { text(p.q, `faq[${i}].q`); text(p.a, `faq[${i}].a`); });
  list(r.related, 'related', 4, 5);
  list(r.followUp, 'followUp', 4);
  if (r.sources !== undefined) {
    list(r.sources, 'sources', 1, 12);
    r.sources.forEach((s, i) => {
      text(s.label, `sources[${i}].label`);
      text(s.note, `sources[${i}].note`);
      if (!/^https:\/\/[^\s"<>]+$/.test(s.href ?? '')) fail(`sources[${i}].href must be an https address`);
    });
  }
}

/**
 * Name lookup for site routes: content pages by their record's name, the other
 * pages by the route table. An unknown route stops the build, so a related
 * link can never point at a page the site does not have.
 */
export function pageNames(records, routes) {
  const names = new Map(routes.filter((r) => r.name).map((r) => [r.route, r.name]));
  for (const r of records) names.set(`/${r.key}/`, r.name);
  return (route) => {
    const name = names.get(route);
    if (!name) throw new Error(`no page is named for the route ${route}`);
    return name;
  };
}
