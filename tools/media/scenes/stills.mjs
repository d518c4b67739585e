// The still pictures: the numbered gallery of features, the flagship and logo
// images, the content pages' hero images and the workspace story images.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { workspace, feature, logo, CHATS } from '../lib/compose.mjs';
import { makeContext, LIGHT, DARK, ACCENTS, lineWidths, composer, card, icon, orb, backdrop } from '../lib/widgets.mjs';
import { svgDoc, rect, text, rng, textWidth } from '../lib/svg.mjs';
import * as P from '../lib/panels.mjs';
import { STORY } from './films.mjs';

const { blue, green, violet, amber, teal, coral } = ACCENTS;
const catalog = JSON.parse(readFileSync(fileURLToPath(new URL('../../../catalog/models.json', import.meta.url)), 'utf8'));

export const GALLERY_SIZE = [1280, 720];
export const STORY_SIZE = [1672, 941];

export function featureImage(f, { palette = LIGHT } = {}) {
  const ctx = makeContext({ palette, accent: f.accent, seed: f.key });
  const body = feature(ctx, { ...f, title: f.title ?? f.name }, { W: 1280, H: 720 });
  return svgDoc(1280, 720, body, ctx.defs());
}

// The numbered feature gallery.
export const GALLERY = [
  {
    key: 'ruva5-01-ink-infinity', accent: violet, kicker: 'Ruva V5 Docs',
    title: 'Long-form writing that keeps going', lead: 'Outline, draft and revise a whole document in one conversation.',
    points: ['Outline first, then sections', 'Edits that keep the voice', 'Export to DOCX or Markdown'],
    chip: { value: '40 pages', label: 'drafted in one session' },
    panel: { title: 'Product narrative', icon: 'doc', draw: (c, b, p) => P.document(c, b, p, { title: 'The launch story', sections: ['Why now', 'Who it is for', 'What changes', 'How we ship', 'What we measure'] }) },
  },
  {
    key: 'ruva5-02-agentic-coding', accent: blue, kicker: 'corvix Code',
    title: 'Agentic coding, step by step', lead: 'The agent plans the change, writes it, runs the tests and explains the diff.',
    points: ['A plan you can approve', 'Tests run before the diff', 'Reasons beside each change'],
    chip: { value: '12 / 12', label: 'tests passing' },
    panel: { title: 'Agent run', icon: 'bolt', draw: (c, b, p) => P.stack(c, b, p, [
      { h: 180, draw: (cc, bb, q) => P.plan(cc, bb, q, { steps: ['Read the failing test', 'Find the off-by-one', 'Patch and rerun', 'Open a pull request'] }) },
      { draw: (cc, bb, q) => P.terminal(cc, bb, q, { title: 'tests', lines: [
        { k: 'cmd', t: 'npm test -- billing' },
        { k: 'ok', t: '✓ prorates the first month' },
        { k: 'ok', t: '✓ rounds to the cent' },
        { k: 'ok', t: '✓ 12 passed, 0 failed' },
      ] }) },
    ]) },
  },
  {
    key: 'ruva5-03-one-million-context', accent: teal, kicker: 'Long context',
    title: 'One million tokens in one chat', lead: 'Whole codebases, contract folders and research archives, read together.',
    points: ['Files stay in context', 'Answers cite the page', 'Room left for the reply'],
    chip: { value: '920K', label: 'tokens read in one pass' },
    panel: { title: 'Context window', icon: 'layers', draw: (c, b, p) => P.contextGauge(c, b, p, { docs: [
      { name: 'Monorepo snapshot', tokens: 402, icon: 'code' },
      { name: 'Design docs', tokens: 188, color: green },
      { name: 'Incident reports', tokens: 141, color: violet },
      { name: 'API reference', tokens: 97, icon: 'book', color: amber },
      { name: 'Changelog', tokens: 52, color: coral },
      { name: 'Team notes', tokens: 40, color: teal },
    ] }) },
  },
  {
    key: 'ruva5-04-open-frontier', accent: amber, kicker: 'Models',
    title: 'Choose the model and how hard it thinks', lead: 'Pick a model, a reasoning depth and a speed for each conversation.',
    points: ['Four models', 'Quick to Extreme reasoning', 'Fast, Balanced or Precise'],
    chip: { value: 'Extreme', label: 'strongest reasoning profile' },
    panel: { title: 'Model menu', icon: 'spark', draw: (c, b, p) => P.modelMenu(c, b, p, { models: catalog.models, thinking: catalog.thinking.options, speed: catalog.speed.options, pick: 0, level: 3 }) },
  },
  {
    key: 'ruva5-05-ruva-work', accent: green, kicker: 'corvix Work',
    title: 'Slides, docs, sheets and sites', lead: 'One request, four outputs you can open, edit and export.',
    points: ['Decks from a topic or file', 'Sheets with working formulas', 'Pages you can refine'],
    chip: { value: '4 formats', label: 'from one request' },
    panel: { title: 'Outputs', icon: 'briefcase', draw: (c, b, p) => P.formats(c, b, p) },
  },
  {
    key: 'ruva5-06-native-vision', accent: violet, kicker: 'Vision',
    title: 'Reads images as well as text', lead: 'Screenshots, photos and charts become answers with the regions marked.',
    points: ['Objects and text found', 'Charts read into numbers', 'Regions you can check'],
    chip: { value: '4 regions', label: 'found and labelled' },
    panel: { title: 'Image reading', icon: 'eye', draw: (c, b, p) => P.vision(c, b, p, { regions: [
      { label: 'Laptop', box: [0.28, 0.5, 0.34, 0.27] },
      { label: 'Screen: chart', box: [0.31, 0.535, 0.28, 0.17], color: green },
      { label: 'Mug', box: [0.685, 0.5, 0.11, 0.24], color: coral },
      { label: 'Sun', box: [0.74, 0.1, 0.16, 0.2], color: amber },
    ] }) },
  },
  {
    key: 'ruva5-07-v5-swarm', accent: blue, kicker: 'corvix Trell',
    title: 'A swarm of agents on one goal', lead: 'Split a large goal into parallel workstreams and merge the results.',
    points: ['Parallel workstreams', 'A lead agent that merges', 'Progress you can follow'],
    chip: { value: '6 agents', label: 'working in parallel' },
    panel: { title: 'Agent swarm', icon: 'arcs', draw: (c, b, p) => P.swarm(c, b, 0.62, { agents: ['Research', 'Pricing', 'Legal', 'Copy', 'Design', 'Analytics'] }) },
  },
  {
    key: 'ruva5-08-ruva-code', accent: green, kicker: 'corvix Code',
    title: 'Review-grade code help', lead: 'Diffs with reasons, fixes with tests, and plans before large changes.',
    points: ['Reads the whole repository', 'Explains every change', 'Writes the tests too'],
    chip: { value: '3 findings', label: 'each with a fix' },
    panel: { title: 'Review diff', icon: 'code', draw: (c, b, p) => P.codeEditor(c, b, p, { file: 'queue.go', tabs: ['queue_test.go'], lines: [
      'func (q *Queue) Pop(ctx context.Context) (Job, error) {',
      '    q.mu.Lock()',
      '    defer q.mu.Unlock()',
      '    for len(q.jobs) == 0 {',
      '        if err := q.wait(ctx); err != nil {',
      '            return Job{}, err',
      '        }',
      '    }',
      '    job := q.jobs[0]',
      '    q.jobs = q.jobs[1:]',
      '    return job, nil',
      '}',
    ], marks: [{ line: 3, kind: 'add' }, { line: 4, kind: 'add' }, { line: 5, kind: 'add' }, { line: 8, kind: 'note' }] }) },
  },
  {
    key: 'ruva5-09-ruva-api', accent: blue, kicker: 'Open API',
    title: 'The same model from your server', lead: 'Server API keys with daily caps, and a chat completions endpoint.',
    points: ['Keys made in the workspace', 'A daily cap per key', 'Calls share the plan allowance'],
    chip: { value: '3 keys', label: 'each with its own cap' },
    panel: { title: 'Open API', icon: 'key', draw: (c, b, p) => P.stack(c, b, p, [
      { h: 176, draw: (cc, bb, q) => P.apiKeys(cc, bb, q, { keys: [
        { name: 'Support bot', masked: 'cvx_live_••••••••a91f', cap: '400 credits', used: 0.62 },
        { name: 'Nightly reports', masked: 'cvx_live_••••••••7c02', cap: '120 credits', used: 0.31 },
        { name: 'Staging', masked: 'cvx_live_••••••••e5d8', cap: '60 credits', used: 0.9 },
      ] }) },
      { h: 120, draw: (cc, bb, q) => P.promptBox(cc, bb, q, { label: 'curl', prompt: 'curl -X POST /api/v1/chat/completions -H "Authorization: Bearer $CORVIX_API_KEY" -d \'{"model":"ruva-v5","messages":[...]}\'' }) },
      { draw: (cc, bb, q) => P.table(cc, bb, q, { rowH: 30, cols: [{ label: 'STATUS', w: 0.5 }, { label: 'MEANING', w: 1.5 }], rows: [
        [{ pill: '401', color: coral }, 'Key missing, invalid or revoked'],
        [{ pill: '402', color: amber }, 'No active plan for protected calls'],
        [{ pill: '429', color: violet }, 'Rate or daily allowance reached'],
      ] }) },
    ]) },
  },
];

// The flagship image: the empty workspace greeting with the composer and mode
// chips, ringed by cards of what the workspace produces.
export function flagshipImage() {
  const ctx = makeContext({ palette: LIGHT, accent: blue, seed: 'flagship' });
  const { pal } = ctx;
  let out = backdrop(ctx, 1280, 720);
  out += orb(ctx, 604, 132, 72);
  out += text(640, 262, 'Ruva V5', { size: 52, weight: 700, fill: pal.ink, anchor: 'middle' });
  out += text(640, 298, 'Agent, research, docs and code in one workspace', { size: 18, fill: pal.muted, anchor: 'middle' });
  const comp = composer(ctx, 330, 0, 620, { value: 'Plan our Q3 launch from these files and draft the deck', caret: true, attachments: ['Launch plan v3.docx', 'Survey results.csv'] });
  out += `<g transform="translate(0 330)">${comp.svg}</g>`;
  const chips = [['slides', 'Slides'], ['arcs', 'Swarm'], ['search', 'Deep Research'], ['doc', 'Docs'], ['globe', 'Websites'], ['sheet', 'Sheets']];
  const widths = chips.map(([, l]) => textWidth(l, 13, { weight: 600 }) + 46);
  let cx = 640 - (widths.reduce((a, b) => a + b, 0) + 8 * (chips.length - 1)) / 2;
  chips.forEach(([ic, label], i) => {
    out += rect(cx, 494, widths[i], 34, { r: 17, fill: pal.window, stroke: pal.line, sw: 1 });
    out += icon(ic, cx + 12, 503, 16, i === 2 ? blue : pal.muted);
    out += text(cx + 34, 515.5, label, { size: 13, weight: 600, fill: pal.ink });
    cx += widths[i] + 8;
  });
  // Small cards in the corners, each a glimpse of one tool.
  const mini = (x, y, w, h, title, accent, draw) => {
    const c = makeContext({ palette: LIGHT, accent, seed: title });
    let m = card(c, x, y, w, h, { r: 12 });
    m += text(x + 16, y + 26, title, { size: 12.5, weight: 700, fill: pal.ink });
    m += draw(c, { x: x + 16, y: y + 40, w: w - 32, h: h - 54 });
    ctx.def(`mini-${title}`, c.defs());
    return m;
  };
  out += mini(44, 60, 250, 176, 'Context · 650K of 1M', teal, (c, b) => P.barChart(c, b, 1, {
    bars: [{ label: 'Spec', value: 182 }, { label: 'Tickets', value: 240, highlight: true }, { label: 'Code', value: 96 }, { label: 'Notes', value: 74 }],
    format: (v) => `${Math.round(v)}K`,
  }));
  out += mini(986, 60, 250, 176, 'Deep Research', green, (c, b) => P.plan(c, b, 0.8, { steps: ['24 sources', 'Claims cited', 'Report'] }));
  out += mini(44, 500, 250, 170, 'Agent plan', violet, (c, b) => P.pipeline(c, b, 0.7, { stages: ['Read', 'Plan', 'Build', 'Check'] }));
  out += mini(986, 500, 250, 170, 'Slides ready', amber, (c, b) => P.formatThumb(c, 'Slides', b.x, b.y, b.w, b.h, 1));
  return svgDoc(1280, 720, out, ctx.defs());
}

export function logoImage() {
  const ctx = makeContext({ palette: LIGHT, accent: blue, seed: 'logo' });
  return svgDoc(1280, 720, logo(ctx), ctx.defs());
}

// A story picture: the workspace at the end of one chapter. Version 2 is the
// current light design with the closing summary; version 1 is the earlier dark one.
export function storyImage(key, version) {
  const ch = STORY[key];
  const palette = version === 1 ? DARK : LIGHT;
  const ctx = makeContext({ palette, accent: ch.accent, seed: `${key}-${version}` });
  const { base, overlay } = workspace(ctx, {
    chats: [ch.prompt.replace(/[.?]$/, ''), ...CHATS], active: 0,
    prompt: ch.prompt, sent: true, reveal: 1, widths: lineWidths({ rand: rng(`${key}-story`) }, version === 1 ? 6 : 4),
    tools: [{ label: ch.tool }],
    panel: { eyebrow: 'Workspace tool', title: ch.title, icon: ch.icon, draw: ch.draw }, panelP: 1,
    result: version === 1 ? undefined : { title: ch.title, rows: STORY_POINTS[key] },
  }, { W: 1280, H: 720 });
  const [w, h] = STORY_SIZE;
  const body = rect(0, 0, w, h, { fill: palette.bg }) + `<g transform="scale(${w / 1280})">${base}${overlay}</g>`;
  return svgDoc(w, h, body, ctx.defs());
}

const STORY_POINTS = {
  'long-context': ['Six files, 816K tokens', 'Room left for the answer', 'Every claim tied to a file'],
  'deep-research': ['Six sources read', 'Each claim cited', 'Open questions kept'],
  'multi-format': ['Deck, memo, sheet, page', 'Same facts in each', 'Ready to edit'],
  'file-workspace': ['Attach', 'Read', 'Apply'],
  'evaluation-workflow': ['Sources cited', 'Numbers checked', 'Risks ranked'],
  'trust-boundaries': ['Chats stay in the browser', 'Keys stay on the server', 'Plans checked per call'],
};

