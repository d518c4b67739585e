// The films: each is a function from a time in seconds to one frame (markup),
// built from the workspace composition. Inner-page previews share one timeline;
// the product films and the workflow films chain several tool panels.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { workspace, CHATS } from '../lib/compose.mjs';
import { makeContext, LIGHT, DARK, ACCENTS, lineWidths } from '../lib/widgets.mjs';
import { svgDoc, seg, rng } from '../lib/svg.mjs';
import * as P from '../lib/panels.mjs';

const { blue, green, violet, amber, teal } = ACCENTS;
const catalog = JSON.parse(readFileSync(fileURLToPath(new URL('../../../catalog/models.json', import.meta.url)), 'utf8'));

export const W = 1280;
export const H = 720;

function frameDoc(ctx, s) {
  const { base, overlay } = workspace(ctx, s, { W, H });
  return svgDoc(W, H, base + overlay, ctx.defs());
}

function widthsFor(seed, n = 6) {
  return lineWidths({ rand: rng(`${seed}-reply`) }, n);
}

// Inner-page preview, 8 seconds: the prompt is typed and sent, the tool panel
// slides in and fills while the reply streams, and the summary card lands.
export function innerFrame(subject, t, { palette = LIGHT } = {}) {
  const ctx = makeContext({ palette, accent: subject.accent, seed: subject.key });
  const sent = t >= 2.2;
  const reveal = seg(t, 2.4, 6.0);
  return frameDoc(ctx, {
    chats: sent ? [subject.prompt.replace(/[.?]$/, ''), ...CHATS] : CHATS, active: sent ? 0 : -1,
    prompt: subject.prompt, typed: seg(t, 0.3, 2.0), sent,
    attachments: sent ? [] : subject.attachments?.slice(0, Math.ceil(seg(t, 0, 0.3) * 2)) ?? [],
    reveal, widths: widthsFor(subject.key, 5),
    tools: reveal > 0 ? subject.tools.map((label) => ({ label })) : [],
    panel: sent ? { ...subject.panel, eyebrow: 'Workspace tool' } : null,
    panelIn: seg(t, 2.2, 2.9), panelP: seg(t, 2.7, 6.6),
    result: { title: subject.name, rows: subject.points }, resultIn: seg(t, 6.2, 6.9),
  });
}

// A film made of chapters: one prompt, then one tool panel per chapter that
// slides in, fills, and hands over to the next.
function chapterFilm({ seed, accent, palette = LIGHT, prompt, chapters, start = 2.4, each, rail = -1, mode, attachments = [], result }) {
  return (t) => {
    const i = Math.max(0, Math.min(chapters.length - 1, Math.floor((t - start) / each)));
    const local = t - start - i * each;
    const ch = chapters[i];
    const ctx = makeContext({ palette, accent: ch.accent ?? accent, seed });
    const sent = t >= start - 0.3;
    const typedEnd = start - 0.6;
    const total = start + each * chapters.length;
    return frameDoc(ctx, {
      chats: sent ? [prompt.replace(/[.?]$/, ''), ...CHATS] : CHATS, active: sent ? 0 : -1, rail, mode,
      prompt, typed: seg(t, 0.3, typedEnd), sent,
      attachments: sent ? [] : attachments.slice(0, Math.ceil(seg(t, 0, 0.6) * attachments.length)),
      reveal: seg(t, start, total - 1.2), widths: widthsFor(seed, 6),
      tools: sent ? chapters.slice(0, i + 1).map((c) => ({ label: c.tool, color: c.accent ?? accent })).slice(-3) : [],
      panel: sent ? { eyebrow: ch.eyebrow ?? `Step ${i + 1} of ${chapters.length}`, title: ch.title, icon: ch.icon, draw: ch.draw } : null,
      panelIn: i === 0 ? seg(t, start - 0.3, start + 0.4) : seg(local, 0, 0.6),
      panelP: seg(local, 0.3, each - 0.5),
      result, resultIn: result ? seg(t, total - 1.4, total - 0.7) : 0,
    });
  };
}

const REPORT_SOURCES = [
  { title: 'Port congestion index', from: 'Logistics quarterly, June' },
  { title: 'Battery cell prices', from: 'Market survey, 2026' },
  { title: 'Supplier filings', from: 'Annual reports, 3 firms' },
  { title: 'Freight rate tracker', from: 'Weekly data, 12 weeks' },
  { title: 'Customs lead times', from: 'Trade bulletin, May' },
  { title: 'Analyst call notes', from: 'Internal, 4 calls' },
];

const LAUNCH_FILES = [
  { name: 'Launch plan v3.docx', note: '42 pages' },
  { name: 'Survey results.csv', note: '3,180 rows' },
  { name: 'Pricing model.xlsx', note: '6 sheets' },
  { name: 'Competitor deck.pptx', note: '28 slides' },
  { name: 'API changes.md', note: '14 sections' },
  { name: 'Screens.png', note: '1920 × 1080' },
];

const EVAL_ROWS = [
  ['Summary cites sources', { check: true }, { pill: 'Pass', color: green }],
  ['Numbers match the sheet', { check: true }, { pill: 'Pass', color: green }],
  ['Risks ranked by impact', { check: true }, { pill: 'Pass', color: green }],
  ['Open questions listed', { check: false }, { pill: 'Revise', color: amber }],
];

// The chapters of the workspace story, shared by the workflow films and the
// story images: context, research, output, files, review, boundary.
export const STORY = {
  'long-context': {
    title: 'Context window', icon: 'layers', tool: 'Reading 6 files', accent: blue,
    prompt: 'Read the whole launch folder and keep it in context while we plan.',
    draw: (ctx, box, p) => P.contextGauge(ctx, box, p, { docs: [
      { name: 'Launch plan v3.docx', tokens: 214 },
      { name: 'Survey results.csv', tokens: 168, icon: 'sheet', color: green },
      { name: 'API changes.md', tokens: 92, icon: 'code', color: violet },
      { name: 'Pricing model.xlsx', tokens: 121, icon: 'sheet', color: amber },
      { name: 'Competitor deck.pptx', tokens: 133, icon: 'slides', color: teal },
      { name: 'Support digest.pdf', tokens: 88, color: '#ea6448' },
    ] }),
  },
  'deep-research': {
    title: 'Deep Research', icon: 'search', tool: 'Reading 6 sources', accent: green,
    prompt: 'Research supply risks for our battery launch and cite every claim.',
    draw: (ctx, box, p) => P.sources(ctx, box, p, { items: REPORT_SOURCES, reportTitle: 'Supply risk report' }),
  },
  'multi-format': {
    title: 'Outputs', icon: 'slides', tool: 'Building 4 formats', accent: violet,
    prompt: 'Turn the findings into a deck, a memo, a sheet and a landing page.',
    draw: (ctx, box, p) => P.formats(ctx, box, p),
  },
  'file-workspace': {
    title: 'Files', icon: 'folder', tool: 'Reading attachments', accent: teal,
    prompt: 'Use the attached files and apply the pricing changes to the plan.',
    draw: (ctx, box, p) => P.files(ctx, box, p, { items: LAUNCH_FILES }),
  },
  'evaluation-workflow': {
    title: 'Review checklist', icon: 'check', tool: 'Checking the draft', accent: amber,
    prompt: 'Check the brief against our review checklist before it goes out.',
    draw: (ctx, box, p) => P.stack(ctx, box, p, [
      { h: 200, draw: (c, b, q) => P.table(c, b, q, { rowH: 40, cols: [{ label: 'CHECK', w: 1.6 }, { label: 'MET', w: 0.5 }, { label: 'RESULT', w: 0.7 }], rows: EVAL_ROWS }) },
      { span: [0.3, 1], draw: (c, b, q) => P.scoreBars(c, b, q, { series: ['Draft score'], rows: [
        { label: 'Accuracy', values: [92] }, { label: 'Coverage', values: [84] }, { label: 'Clarity', values: [88] },
      ] }) },
    ]),
  },
  'trust-boundaries': {
    title: 'Trust boundaries', icon: 'shield', tool: 'Checking access', accent: green,
    prompt: 'Show me what stays in my browser and what the service can see.',
    draw: (ctx, box, p) => P.stack(ctx, box, p, [
      { h: 236, draw: (c, b, q) => P.zones(c, b, q, {
        zones: [
          { label: 'Browser', icon: 'globe', items: ['Chats and drafts', 'Preferences', 'Session cookie'] },
          { label: 'Service', icon: 'server', items: ['Plan checks', 'Usage limits', '!Provider keys'] },
          { label: 'Model', icon: 'chip', items: ['Prompt in', 'Answer out', '!No stored chats'], dashed: true },
        ],
        links: [{ from: 0 }, { from: 1 }],
      }) },
      { span: [0.4, 1], draw: (c, b, q) => P.callout(c, b, q, { title: 'Credentials stay on the server', body: 'The page carries only a same-origin session cookie; provider keys and plan checks never reach the browser.', color: green }) },
    ]),
  },
};

const chapter = (key) => ({ ...STORY[key], eyebrow: 'Workspace tool' });

export const FILMS = {
  // The workspace story in one take, six chapters (the current version).
  'ruva5-workflow-v2': {
    seconds: 18, poster: 10.6,
    frame: chapterFilm({
      seed: 'workflow-v2', accent: blue, each: 2.6, start: 2.4,
      prompt: 'Plan the Q3 launch from our files: research, draft, review.',
      chapters: ['long-context', 'deep-research', 'multi-format', 'file-workspace', 'evaluation-workflow', 'trust-boundaries'].map(chapter),
    }),
  },
  // The earlier, shorter cut in the dark theme.
  'ruva5-workflow': {
    seconds: 14, poster: 8,
    frame: chapterFilm({
      seed: 'workflow-v1', accent: blue, palette: DARK, each: 2.8, start: 2.4,
      prompt: 'Plan the Q3 launch: read the files, research, draft, review.',
      chapters: ['long-context', 'deep-research', 'multi-format', 'evaluation-workflow'].map(chapter),
    }),
  },
  'ruva-v5-code-to-product': {
    seconds: 16, poster: 12,
    frame: chapterFilm({
      seed: 'code-to-product', accent: blue, rail: 5, mode: 'Code', each: 4.4, start: 2.6,
      prompt: 'Build a launch page for the scheduler API, with tests.',
      result: { title: 'Launch page shipped', rows: ['3 components, 12 tests', 'Preview link ready', 'Lighthouse 98'] },
      chapters: [
        { title: 'Plan', icon: 'bolt', tool: 'Planning 5 steps', draw: (c, b, p) => P.plan(c, b, p, { steps: ['Read the API schema', 'Scaffold the page', 'Write component tests', 'Build and preview', 'Open a pull request'] }) },
        { title: 'page.tsx', icon: 'code', tool: 'Writing code', draw: (c, b, p) => P.codeEditor(c, b, p, { file: 'page.tsx', tabs: ['page.test.tsx'], lines: [
          "import { Hero, Pricing, Faq } from './sections';",
          "import schema from '../api/scheduler.json';",
          '',
          'export default function LaunchPage() {',
          '  const jobs = schema.endpoints.length;',
          '  return (',
          '    <main>',
          '      <Hero title="Scheduler API" jobs={jobs} />',
          '      <Pricing plans={schema.plans} />',
          '      <Faq items={schema.faq} />',
          '    </main>',
          '  );',
          '}',
        ] }) },
        { title: 'Preview', icon: 'globe', tool: 'Building preview', accent: green, draw: (c, b, p) => P.sitePreview(c, b, p, { title: 'Scheduler API', url: 'preview / scheduler-launch' }) },
      ],
    }),
  },
  'ruva-v5-frontier-film': {
    seconds: 16, poster: 12.5,
    frame: chapterFilm({
      seed: 'frontier', accent: violet, each: 4.4, start: 2.6,
      prompt: 'Prove the schedule has no conflicts, with the strongest reasoning.',
      result: { title: 'Proof checked', rows: ['No overlapping slots', '3 lemmas, each verified', 'Counterexample search: none'] },
      chapters: [
        { title: 'Model and reasoning', icon: 'spark', tool: 'Extreme reasoning', draw: (c, b, p) => P.modelMenu(c, b, p, { models: catalog.models, thinking: catalog.thinking.options, speed: catalog.speed.options, pick: 0, level: 3 }) },
        { title: 'Reasoning depth', icon: 'chart', tool: 'Thinking', draw: (c, b, p) => P.barChart(c, b, p, { unit: '%', max: 100, bars: catalog.thinking.options.map((o, i) => ({ label: o.label, value: [58, 71, 84, 93][i], highlight: i === 3 })) }) },
        { title: 'Proof outline', icon: 'doc', tool: 'Writing the proof', accent: green, draw: (c, b, p) => P.plan(c, b, p, { steps: ['Model slots as intervals', 'Sort by start time', 'Lemma: no overlap after merge', 'Check edge at midnight', 'Search for a counterexample'] }) },
      ],
    }),
  },
  'ruva-v5-million-context': {
    seconds: 16, poster: 11,
    frame: chapterFilm({
      seed: 'million', accent: teal, each: 6.4, start: 3.0,
      attachments: ['Contracts 2024.pdf', 'Contracts 2025.pdf', 'Amendments.docx'],
      prompt: 'Find every renewal clause across all 212 contracts and flag the risky ones.',
      result: { title: '37 renewal clauses found', rows: ['9 auto-renew without notice', '4 with price escalators', 'All cited to page'] },
      chapters: [
        { title: 'Context window', icon: 'layers', tool: 'Reading 212 contracts', draw: (c, b, p) => P.contextGauge(c, b, p, { docs: [
          { name: 'Contracts 2024.pdf', tokens: 318 },
          { name: 'Contracts 2025.pdf', tokens: 296, color: green },
          { name: 'Amendments.docx', tokens: 104, color: violet },
          { name: 'Vendor list.xlsx', tokens: 62, icon: 'sheet', color: amber },
          { name: 'Legal notes.md', tokens: 48, icon: 'code', color: teal },
          { name: 'Email export.txt', tokens: 91, color: '#ea6448' },
        ] }) },
        { title: 'Flagged clauses', icon: 'check', tool: 'Flagging risks', accent: green, draw: (c, b, p) => P.table(c, b, p, { rowH: 40, cols: [{ label: 'CONTRACT', w: 1.1 }, { label: 'CLAUSE', w: 1.2 }, { label: 'RISK', w: 0.6 }], rows: [
          ['Northwind logistics', 'Auto-renews, 90-day notice', { pill: 'High', color: '#ea6448' }],
          ['Atlas hosting', 'Price +8% per year', { pill: 'High', color: '#ea6448' }],
          ['Brightline data', 'Renews unless cancelled', { pill: 'Medium', color: amber }],
          ['Harbor print', 'Fixed term, no renewal', { pill: 'Low', color: green }],
          ['Kestrel security', 'Notice by email only', { pill: 'Medium', color: amber }],
          ['Summit cloud', 'Auto-renews, 30 days', { pill: 'Medium', color: amber }],
        ] }) },
      ],
    }),
  },
  'ruva-v5-swarm-lab': {
    seconds: 16, poster: 8.5,
    frame: chapterFilm({
      seed: 'swarm', accent: blue, rail: 6, mode: 'Swarm', each: 6.4, start: 2.8,
      prompt: 'Plan a product launch in three markets with parallel workstreams.',
      result: { title: 'Launch plan assembled', rows: ['6 workstreams merged', 'Deck, memo, sheet, site', 'Owners and dates set'] },
      chapters: [
        { title: 'Agent swarm', icon: 'arcs', tool: '6 agents working', draw: (c, b, p) => P.swarm(c, b, p, { agents: ['Research', 'Pricing', 'Legal', 'Copy', 'Design', 'Analytics'] }) },
        { title: 'Merged outputs', icon: 'layers', tool: 'Merging results', accent: green, draw: (c, b, p) => P.formats(c, b, p, { items: ['Slides', 'Document', 'Sheet', 'Website'] }) },
      ],
    }),
  },
  'ruva-v5-workflow-brief': {
    seconds: 16, poster: 12,
    frame: chapterFilm({
      seed: 'brief', accent: green, each: 6.4, start: 2.8, attachments: ['Kickoff notes.md'],
      prompt: 'Draft a one-page brief for the Q3 launch from my kickoff notes.',
      result: { title: 'Brief ready to share', rows: ['One page, 5 sections', 'Open questions listed', 'Exported as DOCX'] },
      chapters: [
        { title: 'Plan', icon: 'bolt', tool: 'Planning the brief', draw: (c, b, p) => P.plan(c, b, p, { steps: ['Read the kickoff notes', 'Pull goals and dates', 'Outline five sections', 'Draft each section', 'List open questions'] }) },
        { title: 'Q3 launch brief', icon: 'doc', tool: 'Writing', draw: (c, b, p) => P.document(c, b, p, { title: 'Q3 launch brief', sections: ['Goal', 'Audience', 'Timeline', 'Risks', 'Open questions'] }) },
      ],
    }),
  },
};

