// One subject per content page: the tool panel that illustrates the page's topic,
// the chat that leads to it, and the headline of its gallery image. The order is
// the page order the media manifest lists.
import * as P from '../lib/panels.mjs';
import { ACCENTS } from '../lib/widgets.mjs';

const { blue, green, violet, amber, coral, teal } = ACCENTS;

const money = (v) => `$${v.toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
const thousands = (v) => (v >= 1000 ? `${(v / 1000).toFixed(1)}K` : `${Math.round(v)}`);

export const INNER = [
  {
    key: 'api-cost-calculator',
    name: 'API cost calculator', kicker: 'Ruva V5 Calculator',
    lead: 'Set request volume and token sizes, and see the monthly spend before you ship.',
    points: ['Input, output and cached tokens', 'Per-key daily caps', 'Budget before launch'],
    chip: { value: '$612.40', label: 'estimated for 4,800 requests a day' },
    prompt: 'Estimate our monthly API bill for 4,800 support replies a day.',
    tools: ['Running cost calculator'],
    panel: {
      title: 'API cost calculator', icon: 'gauge',
      draw: (ctx, box, p) => P.stack(ctx, box, p, [
        { h: 270, span: [0, 0.75], draw: (c, b, q) => P.calculator(c, b, q, {
          sliders: [
            { label: 'Requests per day', from: 0.08, to: 0.8, format: (v) => Math.round(v * 6000).toLocaleString('en-US') },
            { label: 'Input tokens per request', from: 0.2, to: 0.62, format: (v) => thousands(v * 5000) },
            { label: 'Output tokens per request', from: 0.1, to: 0.36, format: (v) => thousands(v * 2400) },
          ],
          total: (k) => money(612.4 * k),
          breakdown: [{ label: 'Input', share: 0.52 }, { label: 'Output', share: 0.38 }, { label: 'Cache', share: 0.1 }],
        }) },
        { draw: (c, b, q) => P.table(c, b, q, { cols: [{ label: 'LEVER', w: 1 }, { label: 'EFFECT ON SPEND', w: 1.3 }], rows: [
          ['Shorter system prompt', { bar: 0.35, color: green }],
          ['Cache shared context', { bar: 0.6, color: green }],
          ['Cap output tokens', { bar: 0.45, color: green }],
        ] }) },
      ]),
    },
  },
  {
    key: 'local-deployment',
    name: 'Local deployment', kicker: 'Ruva V5 Guide',
    lead: 'Bring the workspace up on your own machine in a repeatable order, then check it like a release.',
    points: ['Smoke run in minutes', 'Model backend by environment', 'Release checks before production'],
    chip: { value: '5 of 5', label: 'deployment checks passed' },
    prompt: 'Walk me through a local deployment and the checks before production.',
    tools: ['Planning deployment steps'],
    panel: {
      title: 'Local deployment', icon: 'server',
      draw: (ctx, box, p) => P.stack(ctx, box, p, [
        { h: 236, span: [0, 0.9], draw: (c, b, q) => P.pipeline(c, b, q, { vertical: true, stages: [
          { label: 'Install dependencies', sub: 'npm ci' },
          { label: 'Configure model backend', sub: 'environment or credential store' },
          { label: 'Start the service', sub: 'loopback only' },
          { label: 'Smoke run', sub: 'prompt, stream, export' },
          { label: 'Release checks', sub: 'keys stay on the server' },
        ] }) },
        { span: [0.1, 1], draw: (c, b, q) => P.terminal(c, b, q, { title: 'local smoke run', lines: [
          { k: 'cmd', t: 'npm run smoke' },
          { k: 'dim', t: '› runtime metadata      200  12 ms' },
          { k: 'dim', t: '› chat stream           200  first token 310 ms' },
          { k: 'ok', t: '✓ 6 journeys passed' },
        ] }) },
      ]),
    },
  },
  {
    key: 'run-locally',
    name: 'Run locally', kicker: 'Ruva V5 Guide',
    lead: 'Copy four commands, start the workspace on your machine and rehearse against a live model.',
    points: ['Fast local start', 'Live-model rehearsal', 'Fixes for common errors'],
    chip: { value: '4 commands', label: 'from clone to a running workspace' },
    prompt: 'How do I run the workspace locally with a live model?',
    tools: ['Writing setup commands'],
    panel: {
      title: 'Run locally', icon: 'terminal',
      draw: (ctx, box, p) => P.terminal(ctx, box, p, { title: 'corvix-workspace', lines: [
        { k: 'cmd', t: 'npm ci' },
        { k: 'dim', t: 'added 214 packages in 9s' },
        { k: 'cmd', t: 'cp .env.example .env.local' },
        { k: 'cmd', t: 'export MODEL_BACKEND_URL=http://127.0.0.1:8000' },
        { k: 'cmd', t: 'npm run dev' },
        { k: 'acc', t: '  workspace  http://127.0.0.1:5173' },
        { k: 'acc', t: '  service    http://127.0.0.1:8787' },
        { k: 'ok', t: '✓ runtime ready · model ruva-v5' },
        { k: 'cmd', t: 'npm run rehearse -- --live' },
        { k: 'out', t: 'prompt → stream → export   pass' },
        { k: 'out', t: 'refresh restores the chat    pass' },
        { k: 'ok', t: '✓ live rehearsal passed' },
      ] }),
    },
  },
  {
    key: 'hardware-requirements',
    name: 'Hardware requirements', kicker: 'Ruva V5 Guide',
    lead: 'Match each deployment mode to the memory it needs, and know when a model has to be offloaded.',
    points: ['Memory by precision', 'Common configurations', 'Planning beyond memory'],
    chip: { value: '48 GB', label: 'runs a 4-bit model on one card' },
    prompt: 'What hardware do I need to serve the model for a team of twenty?',
    tools: ['Sizing memory by precision'],
    panel: {
      title: 'Hardware requirements', icon: 'chip',
      draw: (ctx, box, p) => P.stack(ctx, box, p, [
        { h: 214, span: [0, 0.7], draw: (c, b, q) => P.hardware(c, b, q, { cards: [
          { name: 'Laptop', sub: 'workspace + remote model', mem: 16, need: 6, icon: 'terminal' },
          { name: 'Workstation GPU', sub: '24 GB, 8-bit small model', mem: 24, need: 21 },
          { name: 'Single 48 GB card', sub: '4-bit large model', mem: 48, need: 44, color: green },
          { name: 'Two 80 GB cards', sub: '16-bit large model', mem: 160, need: 171, color: violet },
        ] }) },
        { h: 136, span: [0.3, 0.9], draw: (c, b, q) => P.table(c, b, q, { rowH: 34, cols: [{ label: 'PRECISION', w: 0.8 }, { label: 'MEMORY', w: 0.8 }, { label: 'SHARE OF 16-BIT', w: 1.2 }], rows: [
          ['16-bit', '2 bytes / weight', { bar: 1 }],
          ['8-bit', '1 byte / weight', { bar: 0.5 }],
          ['4-bit', '½ byte / weight', { bar: 0.25, color: green }],
        ] }) },
        { span: [0.6, 1], draw: (c, b, q) => P.callout(c, b, q, { title: 'Plan beyond the weights', body: 'Context length, concurrent users and the attention cache add memory on top of the model itself.', color: green }) },
      ]),
    },
  },
  {
    key: 'context-window',
    name: 'Context window', kicker: 'Ruva V5 Calculator',
    lead: 'See how much of the million-token window your files take, and what is left for the answer.',
    points: ['Token estimate per file', 'Room left for the answer', 'A preparation template'],
    chip: { value: '650K', label: 'tokens in one conversation' },
    prompt: 'Read these five files and tell me which launch risks they share.',
    tools: ['Reading 5 files · 650K tokens'],
    attachments: ['Product spec.pdf', 'Support tickets.csv'],
    panel: {
      title: 'Context window estimator', icon: 'layers',
      draw: (ctx, box, p) => P.stack(ctx, box, p, [
        { h: 270, draw: (c, b, q) => P.contextGauge(c, b, q, { docs: [
          { name: 'Product spec.pdf', tokens: 182 },
          { name: 'Support tickets.csv', tokens: 240, icon: 'sheet', color: green },
          { name: 'Codebase map.md', tokens: 96, icon: 'code', color: violet },
          { name: 'Meeting notes.docx', tokens: 74, color: amber },
          { name: 'Roadmap.xlsx', tokens: 58, icon: 'sheet', color: teal },
        ] }) },
        { span: [0.4, 1], draw: (c, b, q) => P.table(c, b, q, { rowH: 34, cols: [{ label: 'PROMPT PART', w: 0.9 }, { label: 'WHAT TO WRITE', w: 1.4 }], rows: [
          ['Goal', 'One question the answer must settle'],
          ['Sources', 'Files in order of trust'],
          ['Output', 'Format, length, citations'],
        ] }) },
      ]),
    },
  },
  {
    key: 'open-source',
    name: 'Open source boundary', kicker: 'Ruva V5 Guide',
    lead: 'Know which parts of the workspace you can read and run, and which stay behind the service.',
    points: ['What the code covers', 'What stays server-side', 'What to do next'],
    chip: { value: '3 zones', label: 'workspace, service, model backend' },
    prompt: 'Is the workspace open source? What can I run myself?',
    tools: ['Mapping the source boundary'],
    panel: {
      title: 'Source boundary', icon: 'shield',
      draw: (ctx, box, p) => P.stack(ctx, box, p, [
        { h: 200, draw: (c, b, q) => P.zones(c, b, q, {
          zones: [
            { label: 'Workspace', icon: 'globe', items: ['UI and client', 'Local runner', 'Docs'] },
            { label: 'Service', icon: 'server', items: ['Session checks', 'Plan access', '!Provider keys'] },
            { label: 'Model', icon: 'chip', items: ['Chat API', '!Weights', 'Usage limits'], dashed: true },
          ],
          links: [{ from: 0 }, { from: 1 }],
        }) },
        { h: 150, span: [0.3, 1], draw: (c, b, q) => P.table(c, b, q, { rowH: 34, cols: [{ label: 'QUESTION', w: 1.1 }, { label: 'ANSWER', w: 1 }], rows: [
          ['Read the workspace code?', { pill: 'Yes', color: green }],
          ['Self-host the service?', { pill: 'For development', color: amber }],
          ['Download model weights?', { pill: 'No', color: coral }],
        ] }) },
        { span: [0.6, 1], draw: (c, b, q) => P.callout(c, b, q, { title: 'Keys never reach the browser', body: 'Provider credentials live in server configuration; pages only hold the session cookie.', color: green }) },
      ]),
    },
  },
  {
    key: 'benchmarks',
    name: 'Benchmarks', kicker: 'Ruva V5 Guide',
    lead: 'Score coding, writing and analysis on your own fixtures, and keep evidence you can rerun.',
    points: ['Prompt fixtures per task', 'Pass criteria up front', 'Retest after each change'],
    chip: { value: '91 / 100', label: 'long-document QA on our fixture' },
    prompt: 'Score Ruva V5 on our five evaluation fixtures against the baseline.',
    tools: ['Running 5 fixtures'],
    panel: {
      title: 'Benchmark scorecard', icon: 'chart',
      draw: (ctx, box, p) => P.stack(ctx, box, p, [
        { h: 270, draw: (c, b, q) => P.scoreBars(c, b, q, { series: ['Ruva V5', 'Baseline'], rows: [
          { label: 'Coding fixes', values: [86, 71] },
          { label: 'Long-doc QA', values: [91, 64] },
          { label: 'Writing edits', values: [82, 76] },
          { label: 'Data analysis', values: [78, 69] },
          { label: 'Tool use', values: [88, 62] },
        ] }) },
        { span: [0.5, 1], draw: (c, b, q) => P.callout(c, b, q, { title: 'Retest rule', body: 'Rerun every fixture after a prompt or model change, and save prompt, settings and output beside the score.' }) },
      ]),
    },
  },
  {
    key: 'faq',
    name: 'Frequently asked questions', kicker: 'Ruva V5 FAQ',
    lead: 'Short answers on free access, the API, local deployment and safety, with the next step for each.',
    points: ['Free access and plans', 'API and local setup', 'Where your data lives'],
    chip: { value: '5 answers', label: 'each with a next step' },
    prompt: 'Where are my chats stored, and can I use the API from a server?',
    tools: ['Finding answers'],
    panel: {
      title: 'Quick answer router', icon: 'chat',
      draw: (ctx, box, p) => P.stack(ctx, box, p, [
        { h: 392, draw: (c, b, q) => P.accordion(c, b, q, { items: [
          'Is there a free way to try it?',
          'Can I call it from my server?',
          'Does it run on my own machine?',
          'Where are my chats stored?',
          'How do plans and credits work?',
        ] }) },
        { draw: (c, b, q) => P.pillRow(c, b, q, { items: ['Pricing', 'Open API', 'Run locally'] }) },
      ]),
    },
  },
  {
    key: 'features',
    name: 'Features', kicker: 'Ruva V5 Feature hub',
    lead: 'Long context, agent work, research, documents and code in one workspace, each matched to an output.',
    points: ['A million tokens in one chat', 'Agents that plan and run', 'Docs, slides, sheets, sites'],
    chip: { value: '1M tokens', label: 'of context in one conversation' },
    prompt: 'Which features should I use to turn our research into a launch deck?',
    tools: ['Matching features to outputs'],
    panel: {
      title: 'Features to outputs', icon: 'spark',
      draw: (ctx, box, p) => P.tiles(ctx, box, p, { tileH: 96, items: [
        { label: 'Long context', sub: 'Whole reports and codebases in one chat', icon: 'layers', color: blue },
        { label: 'Agent mode', sub: 'Plans the steps and runs them', icon: 'bolt', color: violet },
        { label: 'Deep Research', sub: 'Cited reports from many sources', icon: 'search', color: green },
        { label: 'Docs and Slides', sub: 'Drafts you can edit and export', icon: 'slides', color: amber },
        { label: 'Code review', sub: 'Diffs with reasons and tests', icon: 'code', color: teal },
        { label: 'Scheduled tasks', sub: 'Weekly digests as drafts', icon: 'calendar', color: coral },
      ] }),
    },
  },
  {
    key: 'tools',
    name: 'Tools', kicker: 'Ruva V5 Feature hub',
    lead: 'Pick the tool by the action you need and the output you expect, then continue where it leads.',
    points: ['Agent, Research, Docs, Code', 'A first prompt pattern', 'A clear stop condition'],
    chip: { value: '6 tools', label: 'one workspace, one history' },
    prompt: 'Research our top three competitors and draft a one-page brief.',
    tools: ['Deep Research', 'Docs'],
    panel: {
      title: 'Workspace tools', icon: 'briefcase',
      draw: (ctx, box, p) => P.toolList(ctx, box, p, { items: [
        { icon: 'bolt', label: 'Agent', sub: 'Plans and runs multi-step work' },
        { icon: 'search', label: 'Deep Research', sub: 'Sources, notes and a cited report' },
        { icon: 'doc', label: 'Docs', sub: 'Drafts, rewrites and reviews' },
        { icon: 'slides', label: 'Slides', sub: 'A deck from a topic or file' },
        { icon: 'sheet', label: 'Sheets', sub: 'Tables, formulas and checks' },
        { icon: 'globe', label: 'Websites', sub: 'A page brief you can refine' },
      ] }),
    },
  },
  {
    key: 'use-cases',
    name: 'Use cases', kicker: 'Ruva V5 Feature hub',
    lead: 'What engineers, analysts, writers and researchers bring, what they ask for and what good looks like.',
    points: ['Inputs per role', 'Outputs to ask for', 'What success looks like'],
    chip: { value: '6 roles', label: 'one workflow each' },
    prompt: 'Turn last quarter’s support tickets into a prioritised fix list.',
    tools: ['Grouping 1,284 tickets'],
    panel: {
      title: 'Use cases by role', icon: 'users',
      draw: (ctx, box, p) => P.tiles(ctx, box, p, { tileH: 96, items: [
        { label: 'Engineer', sub: 'Bring a diff, get a review and tests', icon: 'code', color: blue },
        { label: 'Analyst', sub: 'Bring a sheet, get the trend and caveats', icon: 'chart', color: green },
        { label: 'Writer', sub: 'Bring notes, get a structured draft', icon: 'doc', color: violet },
        { label: 'Researcher', sub: 'Bring a question, get cited sources', icon: 'search', color: amber },
        { label: 'Founder', sub: 'Bring a plan, get a deck and risks', icon: 'rocket', color: coral },
        { label: 'Support lead', sub: 'Bring tickets, get a fix list', icon: 'users', color: teal },
      ] }),
    },
  },
  {
    key: 'code',
    name: 'Code review and planning', kicker: 'Ruva V5 Guide',
    lead: 'Give the diff and its context; get a review with reasons, a plan for the fix and the tests to add.',
    points: ['Review prompt template', 'Debug prompt template', 'A review-grade checklist'],
    chip: { value: '3 findings', label: 'with a fix and a test each' },
    prompt: 'Review this retry helper and tell me what breaks under load.',
    tools: ['Reviewing retry.ts'],
    panel: {
      title: 'Review diff', icon: 'code',
      draw: (ctx, box, p) => P.stack(ctx, box, p, [
        { h: 290, span: [0, 0.7], draw: (c, b, q) => P.codeEditor(c, b, q, { file: 'retry.ts', tabs: ['retry.test.ts'], lines: [
          'export async function retryFetch(url, opts = {}) {',
          '  const attempts = opts.attempts ?? 3;',
          '  for (let i = 0; i < attempts; i++) {',
          '    const res = await fetch(url, opts);',
          '    if (res.ok) return res;',
          '    if (!isRetryable(res.status)) return res;',
          '    await sleep(2 ** i * 250, opts.signal);',
          '  }',
          '  throw new Error(`gave up after ${attempts}`);',
          '}',
        ], marks: [{ line: 5, kind: 'add' }, { line: 6, kind: 'add' }, { line: 8, kind: 'note' }] }) },
        { span: [0.6, 1], draw: (c, b, q) => P.callout(c, b, q, { title: 'Retry only 429 and 5xx', body: 'A 400 will never succeed on retry. Pass the abort signal to sleep so a cancelled request stops waiting.' }) },
      ]),
    },
  },
  {
    key: 'review',
    name: 'Review', kicker: 'Ruva V5 Review',
    lead: 'Where the workspace is strong, where it is limited, and how to test both before you choose.',
    points: ['Strengths by area', 'Limits stated plainly', 'A test for each claim'],
    chip: { value: '8.6 / 10', label: 'for long-document work' },
    prompt: 'Give me an honest review: where is Ruva V5 strong and where is it weak?',
    tools: ['Scoring five areas'],
    panel: {
      title: 'Review verdict', icon: 'star',
      draw: (ctx, box, p) => P.stack(ctx, box, p, [
        { h: 250, draw: (c, b, q) => P.verdict(c, b, q, { score: 8.6, label: 'Strong fit', rows: [
          { label: 'Long context', value: 9.2 },
          { label: 'Coding', value: 8.7 },
          { label: 'Research', value: 8.4 },
          { label: 'Speed', value: 7.6, color: amber },
          { label: 'Price', value: 8.1, color: green },
        ] }) },
        { span: [0.4, 1], draw: (c, b, q) => P.table(c, b, q, { rowH: 34, cols: [{ label: 'AREA', w: 0.7 }, { label: 'LIMIT', w: 1.2 }, { label: 'HOW TO TEST', w: 1.1 }], rows: [
          ['Speed', 'Deep reasoning is slower', 'Time 20 prompts'],
          ['Files', 'Scans need clean text', 'Attach a scanned PDF'],
          ['Access', 'Protected calls need a plan', 'Try the Open API'],
        ] }) },
      ]),
    },
  },
  {
    key: 'alternatives',
    name: 'Alternatives', kicker: 'Ruva V5 Comparison',
    lead: 'Compare assistants by the work you do: long documents, code, research or private infrastructure.',
    points: ['Best fit per option', 'What to watch for', 'When to choose Ruva V5'],
    chip: { value: '5 options', label: 'compared by workflow fit' },
    prompt: 'Compare the main assistant options for a team that works with long contracts.',
    tools: ['Comparing 5 options'],
    panel: {
      title: 'Workflow fit', icon: 'layers',
      draw: (ctx, box, p) => P.stack(ctx, box, p, [
        { h: 236, draw: (c, b, q) => P.table(c, b, q, { rowH: 40, cols: [{ label: 'OPTION', w: 1.2 }, { label: 'BEST FIT', w: 1.1 }, { label: 'FIT', w: 0.7 }], rows: [
          ['Ruva V5 workspace', 'Long docs, agents', { pill: 'Pick', color: green }],
          ['General chat assistant', 'Quick questions', { pill: 'Partial', color: amber }],
          ['Code-only assistant', 'Inline edits', { pill: 'Partial', color: amber }],
          ['Self-hosted model', 'Private infra', { pill: 'Depends', color: violet }],
          ['Search assistant', 'Fresh web facts', { pill: 'Partial', color: amber }],
        ] }) },
        { span: [0.5, 1], draw: (c, b, q) => P.scoreBars(c, b, q, { series: ['Fit for long contracts'], rows: [
          { label: 'Ruva V5', values: [92] },
          { label: 'Self-hosted', values: [74] },
          { label: 'General chat', values: [58] },
        ] }) },
      ]),
    },
  },
  {
    key: 'vs-glm-5-2', slug: 'vs/glm-5-2',
    name: 'Ruva V5 vs GLM 5.2', kicker: 'Ruva V5 Comparison',
    lead: 'A side-by-side worksheet for coding, context and workflow, scored on prompts you choose.',
    points: ['Same prompts for both', 'Scores you can rerun', 'A decision note per row'],
    chip: { value: '5 criteria', label: 'scored side by side' },
    prompt: 'Run the same five prompts on Ruva V5 and GLM 5.2 and score them.',
    tools: ['Scoring both models'],
    panel: {
      title: 'Side-by-side worksheet', icon: 'chart',
      draw: (ctx, box, p) => P.stack(ctx, box, p, [
        { h: 322, draw: (c, b, q) => P.compare(c, b, q, { left: 'Ruva V5', right: 'GLM 5.2', rows: [
          { label: 'Coding fixes', a: 0.86, b: 0.8 },
          { label: 'Long context recall', a: 0.93, b: 0.74 },
          { label: 'Reasoning depth', a: 0.84, b: 0.83 },
          { label: 'Tool use', a: 0.88, b: 0.78 },
          { label: 'Latency', a: 0.72, b: 0.84 },
        ] }) },
        { span: [0.4, 1], draw: (c, b, q) => P.promptBox(c, b, q, { label: 'Worksheet prompt', prompt: 'Fix the failing test in billing.ts and explain the cause in two sentences.' }) },
      ]),
    },
  },
  {
    key: 'blog',
    name: 'Blog', kicker: 'Ruva V5 Feature hub',
    lead: 'Guides, reviews and deployment notes, each kept current and ending with something you can do.',
    points: ['Cost and context guides', 'Local setup notes', 'Comparisons and reviews'],
    chip: { value: '5 guides', label: 'refreshed when the product changes' },
    prompt: 'Which article should I read before estimating our API budget?',
    tools: ['Searching the blog'],
    panel: {
      title: 'Articles', icon: 'book',
      draw: (ctx, box, p) => P.articles(ctx, box, p, { items: [
        { title: 'Estimate API spend before launch', tag: 'Cost', mins: '6 min', icon: 'gauge', color: blue },
        { title: 'Run the workspace locally', tag: 'Guide', mins: '8 min', icon: 'terminal', color: green },
        { title: 'Plan a million-token context', tag: 'Context', mins: '7 min', icon: 'layers', color: violet },
        { title: 'Benchmarks you can rerun', tag: 'Evaluation', mins: '9 min', icon: 'chart', color: amber },
        { title: 'Choosing between assistants', tag: 'Compare', mins: '5 min', icon: 'users', color: teal },
      ] }),
    },
  },
];

// Content pages alternate two accents in page order: blue first, then green.
INNER.forEach((s, i) => { s.accent = i % 2 === 0 ? blue : green; });

export const INNER_KEYS = INNER.map((s) => s.key);
