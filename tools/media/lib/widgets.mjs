// The workspace drawn as flat vector art: palettes, the app window, sidebar,
// header, composer, chat messages and cards. Every widget returns markup; the ones
// whose height depends on their text also return that height.
import { orbParts, assistantParts, BLUE, GREEN } from './brand.mjs';
import { rect, circle, path, text, g, fit, textWidth, rng, clamp } from './svg.mjs';

export const LIGHT = {
  name: 'light', bg: '#edf1f7', window: '#ffffff', sidebar: '#f6f7f9', ink: '#171a21',
  muted: '#5e6673', faint: '#8b94a3', line: '#e4e7ec', soft: '#f3f5f7', skel: '#dde2e9',
  skel2: '#eaedf2', user: '#e8f1fe', code: '#111318', codeLine: '#1b1f27', codeInk: '#e3e7ee',
  shadow: '#0c1424', card: '#ffffff', dark: false,
};
export const DARK = {
  name: 'dark', bg: '#0a0c11', window: '#14171e', sidebar: '#0f1218', ink: '#edf0f5',
  muted: '#9aa3b2', faint: '#6c7483', line: '#272c36', soft: '#1c2029', skel: '#2e343f',
  skel2: '#242933', user: '#1a2944', code: '#0b0d12', codeLine: '#161a22', codeInk: '#e3e7ee',
  shadow: '#000000', card: '#191d25', dark: true,
};

export const ACCENTS = {
  blue: BLUE, green: GREEN, violet: '#7a5af8', amber: '#df9a12', coral: '#ea6448', teal: '#0e9fad',
  charcoal: '#111318',
};

// A drawing context: palette, accent, a seeded random source and the shared defs
// (gradients) collected while drawing.
export function makeContext({ palette = LIGHT, accent = BLUE, seed = 'corvix' } = {}) {
  const defs = new Map();
  return {
    pal: palette,
    accent,
    rand: rng(seed),
    def(id, markup) {
      if (!defs.has(id)) defs.set(id, markup);
      return `url(#${id})`;
    },
    defs: () => [...defs.values()].join(''),
  };
}

// Mixes a colour with white (amount > 0) or black (amount < 0).
export function tint(hex, amount) {
  const n = parseInt(hex.slice(1), 16);
  const ch = [(n >> 16) & 255, (n >> 8) & 255, n & 255].map((c) =>
    Math.round(amount >= 0 ? c + (255 - c) * amount : c * (1 + amount)));
  return `#${ch.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}

export function orb(ctx, x, y, size) {
  const { defs, body } = orbParts('orb');
  ctx.def('orb-defs', defs);
  return g(body, { transform: `translate(${x} ${y}) scale(${size / 96})` });
}

export function avatar(ctx, x, y, size) {
  const { defs, body } = assistantParts('assistant');
  ctx.def('assistant-defs', defs);
  return g(body, { transform: `translate(${x} ${y}) scale(${size / 40})` });
}

// A quiet page behind the window: flat colour and two large tinted discs. Flat
// shapes keep the art crisp after palette reduction and cheap to encode.
export function backdrop(ctx, w, h, { glow = true } = {}) {
  const { pal, accent } = ctx;
  let out = rect(0, 0, w, h, { fill: pal.bg });
  if (!glow) return out;
  const mix = (c, k) => (pal.dark ? tint(c, -0.78) : tint(c, k));
  out += circle(w * 0.08, h * 0.02, h * 0.62, { fill: mix(accent, 0.86), opacity: 0.55 });
  out += circle(w * 0.96, h * 1.02, h * 0.55, { fill: mix(GREEN, 0.86), opacity: 0.5 });
  return out;
}

// A card with a layered soft shadow (stacked translucent rectangles render fast
// and compress well, unlike a blur filter).
export function card(ctx, x, y, w, h, { r = 12, fill, stroke, shadow = true, depth = 1 } = {}) {
  const { pal } = ctx;
  let out = '';
  if (shadow) {
    const base = pal.dark ? 0.3 : 0.045;
    for (const [d, grow, op] of [[18, 8, 0.5], [9, 3, 0.8], [3, 0, 1]]) {
      out += rect(x - grow, y + d * depth - grow + 2, w + grow * 2, h + grow * 2, {
        r: r + grow, fill: pal.shadow, opacity: base * op,
      });
    }
  }
  out += rect(x, y, w, h, { r, fill: fill ?? pal.card, stroke: stroke ?? pal.line, sw: 1 });
  return out;
}

export function pill(ctx, x, y, label, { size = 12, fill, color, stroke, padX = 10, h = 24, weight = 600 } = {}) {
  const w = textWidth(label, size, { weight }) + padX * 2;
  const out = rect(x, y, w, h, { r: h / 2, fill: fill ?? ctx.pal.soft, stroke, sw: 1 }) +
    text(x + padX, y + h / 2 + size * 0.36, label, { size, weight, fill: color ?? ctx.pal.ink });
  return { svg: out, w };
}

// Grey bars standing for prose; `reveal` (0..1) shows the text as it streams in.
export function skeleton(ctx, x, y, w, widths, { gap = 16, h = 8, reveal = 1, color, caret = false } = {}) {
  const total = widths.reduce((s, v) => s + v, 0);
  let budget = total * clamp(reveal);
  let out = '';
  let cx = x;
  let cy = y;
  for (let i = 0; i < widths.length; i += 1) {
    const shown = Math.min(widths[i], budget);
    budget -= shown;
    if (shown <= 0) break;
    out += rect(x, y + i * gap, w * shown, h, { r: h / 2, fill: color ?? ctx.pal.skel });
    cx = x + w * shown;
    cy = y + i * gap;
  }
  if (caret && reveal < 1) out += rect(cx + 4, cy - 3, 3, h + 6, { r: 1.5, fill: ctx.accent });
  return out;
}

export function lineWidths(ctx, count, { min = 0.55, max = 0.98, last = 0.45 } = {}) {
  const out = [];
  for (let i = 0; i < count; i += 1) out.push(min + (max - min) * ctx.rand());
  if (count > 1) out[count - 1] = last * (0.7 + 0.6 * ctx.rand()) ;
  return out;
}

export function wrap(value, width, size, opts = {}) {
  const words = String(value).split(/\s+/);
  const lines = [];
  let cur = '';
  for (const word of words) {
    const next = cur ? `${cur} ${word}` : word;
    if (textWidth(next, size, opts) > width && cur) {
      lines.push(cur);
      cur = word;
    } else {
      cur = next;
    }
  }
  if (cur) lines.push(cur);
  return lines;
}

// Small line icons on a 16 x 16 grid, drawn in the current colour.
const ICONS = {
  person: 'M8 8a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM2.5 14.5c.6-3 2.9-4.5 5.5-4.5s4.9 1.5 5.5 4.5',
  calendar: 'M2.5 3.5h11v10h-11zM2.5 6.5h11M5.5 1.5v3M10.5 1.5v3',
  code: 'M5.5 4 1.5 8l4 4M10.5 4l4 4-4 4',
  briefcase: 'M2 5h12v8.5H2zM5.5 5V3h5v2M2 8.5h12',
  arcs: 'M2 12a6 6 0 0 1 12 0M4.5 12a3.5 3.5 0 0 1 7 0M7 12a1 1 0 0 1 2 0',
  plus: 'M8 3v10M3 8h10',
  search: 'M7 12A5 5 0 1 0 7 2a5 5 0 0 0 0 10zM10.6 10.6 14 14',
  download: 'M8 2v8M4.5 6.5 8 10l3.5-3.5M2.5 13.5h11',
  chat: 'M2.5 3.5h11v7.5H7l-3 2.5v-2.5H2.5z',
  doc: 'M4 1.5h5.5L12.5 4.5v10H4zM9.5 1.5v3h3M6 8h5M6 10.5h5',
  slides: 'M1.5 3h13v8.5h-13zM8 11.5V14M5 14h6',
  sheet: 'M2 2.5h12v11H2zM2 6h12M2 9.5h12M6.5 2.5v11',
  globe: 'M8 14.5A6.5 6.5 0 1 0 8 1.5a6.5 6.5 0 0 0 0 13zM1.5 8h13M8 1.5c2 2 2 11 0 13M8 1.5c-2 2-2 11 0 13',
  spark: 'M8 1.5c.6 3.6 2.4 5.4 6 6-3.6.6-5.4 2.4-6 6-.6-3.6-2.4-5.4-6-6 3.6-.6 5.4-2.4 6-6z',
  check: 'M3 8.5 6.5 12 13 4.5',
  lock: 'M3.5 7.5h9v7h-9zM5.5 7.5V5a2.5 2.5 0 0 1 5 0v2.5',
  chip: 'M4 4h8v8H4zM6 1.5V4M10 1.5V4M6 12v2.5M10 12v2.5M1.5 6H4M1.5 10H4M12 6h2.5M12 10h2.5',
  terminal: 'M1.5 2.5h13v11h-13zM4 6l2.5 2L4 10M8 10.5h4',
  chart: 'M2 14h12M4 14V8M7.5 14V4M11 14V10',
  bolt: 'M9 1.5 3.5 9H8l-1 5.5L12.5 7H8z',
  key: 'M5.5 10.5a3 3 0 1 1 2.8-4h6.2v2.5H13v2h-2.5v-2H8.3a3 3 0 0 1-2.8 1.5z',
  layers: 'M8 2 1.5 5.5 8 9l6.5-3.5zM1.5 8.5 8 12l6.5-3.5M1.5 11.5 8 15l6.5-3.5',
  eye: 'M1.5 8S4 3.5 8 3.5 14.5 8 14.5 8 12 12.5 8 12.5 1.5 8 1.5 8zM8 10a2 2 0 1 0 0-4 2 2 0 0 0 0 4z',
  star: 'M8 1.8l1.9 4 4.3.5-3.2 2.9.9 4.3L8 11.3l-3.9 2.2.9-4.3-3.2-2.9 4.3-.5z',
  clip: 'M13 7.5 8 12.5a3.2 3.2 0 0 1-4.5-4.5L9 2.5a2.1 2.1 0 0 1 3 3L6.5 11a1 1 0 0 1-1.5-1.5L10 4.5',
  server: 'M2 2.5h12v4.5H2zM2 9h12v4.5H2zM4.5 4.8h.01M4.5 11.2h.01',
  shield: 'M8 1.5 13.5 3.5V8c0 3.2-2.3 5.6-5.5 6.5C4.8 13.6 2.5 11.2 2.5 8V3.5z',
  book: 'M2 3c2-.8 4-.8 6 .5 2-1.3 4-1.3 6-.5v10c-2-.8-4-.8-6 .5-2-1.3-4-1.3-6-.5zM8 3.5v10',
  play: 'M5 3v10l8-5z',
  folder: 'M1.5 3.5h4.5l1.5 1.5h7v8.5h-13z',
  image: 'M2 2.5h12v11H2zM2 11l3.5-3.5 3 3 2-2 3.5 3.5M10.5 6.5h.01',
  rocket: 'M9.5 2.5c2.4-1 4-1 4-1s0 1.6-1 4L8 10 6 8zM6 8 3.5 7.5 5 5.5h3M8 10l.5 2.5 2-1.5V8M4.5 11.5l-2 2',
  users: 'M6 7.5a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5zM1.5 13.5c.5-2.6 2.2-4 4.5-4s4 1.4 4.5 4M11 7.5a2 2 0 1 0 0-4M12 9.6c1.4.4 2.3 1.6 2.6 3.9',
  gauge: 'M2 11.5a6 6 0 1 1 12 0M8 11.5l3-4',
};

export function icon(name, x, y, size = 16, color = '#171a21', sw = 1.5) {
  const d = ICONS[name] ?? ICONS.spark;
  return g(path(d, { stroke: color, sw: (sw * 16) / size, cap: 'round', join: 'round' }), {
    transform: `translate(${x} ${y}) scale(${size / 16})`,
  });
}

// The desktop window: a slim title bar with the program's name, then content.
export function appWindow(ctx, x, y, w, h, { title = 'corvix', bar = 30 } = {}) {
  const { pal } = ctx;
  let out = card(ctx, x, y, w, h, { r: 14, fill: pal.window });
  out += path(`M${x} ${y + bar}h${w}`, { stroke: pal.line, sw: 1 });
  ['#ff5f57', '#febc2e', '#28c840'].forEach((c, i) => {
    out += circle(x + 18 + i * 17, y + bar / 2, 5.5, { fill: pal.dark ? tint(c, -0.25) : c });
  });
  out += text(x + w / 2, y + bar / 2 + 4.5, title, { size: 12.5, fill: pal.muted, anchor: 'middle', weight: 600 });
  return { svg: out, inner: { x, y: y + bar, w, h: h - bar } };
}

const RAIL = [
  ['person', 'My corvix'], ['calendar', 'Scheduled tasks'], ['code', 'Open API'],
  ['download', 'Desktop app'], ['briefcase', 'corvix Work'], ['code', 'corvix Code'], ['arcs', 'corvix Trell'],
];

export function sidebar(ctx, box, { chats = [], active = 0, rail = -1, signedIn = 'Signed in', compact = false } = {}) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  let out = rect(x, y, w, h, { fill: pal.sidebar });
  out += path(`M${x + w} ${y}v${h}`, { stroke: pal.line, sw: 1 });
  out += orb(ctx, x + 16, y + 14, 24);
  out += text(x + 48, y + 31, 'CorVix', { size: 16, weight: 700, fill: pal.ink, ls: 0.2 });
  out += icon('layers', x + w - 32, y + 18, 15, pal.faint);
  // New chat
  const ny = y + 54;
  out += rect(x + 12, ny, w - 24, 34, { r: 9, fill: pal.window, stroke: pal.line, sw: 1 });
  out += icon('plus', x + 24, ny + 9, 16, pal.ink);
  out += text(x + 48, ny + 22, 'New chat', { size: 13, weight: 600, fill: pal.ink });
  out += rect(x + w - 58, ny + 8, 34, 18, { r: 5, fill: pal.soft });
  out += text(x + w - 41, ny + 21, '⌘ K', { size: 10.5, fill: pal.faint, anchor: 'middle' });
  let ry = ny + 48;
  const items = compact ? RAIL.slice(0, 4) : RAIL;
  items.forEach(([ic, label], i) => {
    if (i === rail) out += rect(x + 10, ry - 5, w - 20, 30, { r: 8, fill: pal.dark ? pal.soft : tint(accent, 0.88) });
    const color = i === rail ? accent : pal.muted;
    out += icon(ic, x + 22, ry + 2, 15, color);
    out += text(x + 46, ry + 14, label, { size: 12.5, fill: i === rail ? pal.ink : pal.muted, weight: i === rail ? 600 : 400 });
    if (label === 'corvix Work') out += pill(ctx, x + 46 + textWidth(label, 12.5) + 6, ry + 1, 'Beta', { size: 9, h: 16, padX: 5, fill: tint(GREEN, pal.dark ? -0.5 : 0.85), color: GREEN }).svg;
    ry += 31;
  });
  ry += 8;
  out += text(x + 18, ry + 8, 'Conversations', { size: 11, weight: 600, fill: pal.faint, ls: 0.4 });
  out += icon('search', x + w - 32, ry - 3, 13, pal.faint);
  ry += 22;
  const bottom = y + h - 58;
  chats.forEach((title, i) => {
    if (ry + 28 > bottom) return;
    if (i === active) out += rect(x + 10, ry, w - 20, 30, { r: 8, fill: pal.dark ? pal.soft : '#eceff3' });
    out += text(x + 20, ry + 19.5, fit(title, w - 44, 12.5), { size: 12.5, fill: i === active ? pal.ink : pal.muted, weight: i === active ? 600 : 400 });
    ry += 32;
  });
  out += path(`M${x + 12} ${bottom}h${w - 24}`, { stroke: pal.line, sw: 1 });
  out += rect(x + 12, bottom + 12, w - 92, 32, { r: 16, fill: pal.window, stroke: pal.line, sw: 1 });
  out += circle(x + 30, bottom + 28, 5, { fill: GREEN });
  out += text(x + 42, bottom + 32.5, signedIn, { size: 12, weight: 600, fill: pal.ink });
  out += icon('download', x + w - 66, bottom + 20, 15, pal.faint);
  out += text(x + w - 30, bottom + 33, '···', { size: 16, fill: pal.faint, anchor: 'middle', weight: 700 });
  return out;
}

export function header(ctx, box, { status = 'Ruva V5 ready', title, actions = ['Export'] } = {}) {
  const { pal } = ctx;
  const { x, y, w } = box;
  let out = path(`M${x} ${y + 46}h${w}`, { stroke: pal.line, sw: 1 });
  out += circle(x + 24, y + 23, 4.5, { fill: GREEN });
  out += text(x + 36, y + 27.5, status, { size: 12.5, fill: pal.muted });
  if (title) out += text(x + w / 2, y + 28, title, { size: 13, weight: 600, fill: pal.ink, anchor: 'middle' });
  let ax = x + w - 16;
  for (const label of actions) {
    const bw = textWidth(label, 12, { weight: 600 }) + 40;
    ax -= bw;
    out += rect(ax, y + 9, bw, 28, { r: 8, stroke: pal.line, sw: 1, fill: pal.window });
    out += icon('download', ax + 10, y + 15, 14, pal.muted);
    out += text(ax + 30, y + 27.5, label, { size: 12, weight: 600, fill: pal.ink });
    ax -= 8;
  }
  return out;
}

// The composer: the prompt (typed text with a caret, or the placeholder), the
// attachment button, the mode label, the model button and the send button.
export function composer(ctx, x, y, w, { value = '', caret = false, mode = 'Agent', model = 'V5', attachments = [], busy = false } = {}) {
  const { pal, accent } = ctx;
  const attH = attachments.length ? 34 : 0;
  const h = 100 + attH;
  let out = card(ctx, x, y, w, h, { r: 16, fill: pal.window, depth: 0.6 });
  let ay = y + 12;
  let ax = x + 14;
  for (const a of attachments) {
    const label = fit(a, 150, 11.5);
    const pw = textWidth(label, 11.5) + 40;
    out += rect(ax, ay, pw, 26, { r: 8, fill: pal.soft, stroke: pal.line, sw: 1 });
    out += icon('doc', ax + 8, ay + 5, 15, accent);
    out += text(ax + 28, ay + 17.5, label, { size: 11.5, fill: pal.ink });
    ax += pw + 8;
  }
  const ty = y + 30 + attH;
  const lines = value ? wrap(value, w - 40, 14).slice(0, 2) : [];
  if (!value) out += text(x + 18, ty, 'Ask anything, or give an Agent task...', { size: 14, fill: pal.faint });
  lines.forEach((l, i) => { out += text(x + 18, ty + i * 21, l, { size: 14, fill: pal.ink }); });
  if (caret) {
    const last = lines[lines.length - 1] ?? '';
    const cx = x + 19 + (value ? textWidth(last, 14) : 0);
    out += rect(cx, ty - 14 + Math.max(0, lines.length - 1) * 21, 2, 18, { fill: accent });
  }
  const by = y + h - 40;
  out += circle(x + 30, by + 14, 14, { stroke: pal.line, sw: 1, fill: pal.window });
  out += icon('plus', x + 23, by + 7, 14, pal.muted);
  out += text(x + 54, by + 18.5, mode, { size: 12.5, weight: 600, fill: accent });
  const mw = textWidth(model, 12.5, { weight: 600 }) + 34;
  out += rect(x + w - 58 - mw, by + 1, mw, 27, { r: 8, fill: pal.soft });
  out += text(x + w - 46 - mw, by + 19, model, { size: 12.5, weight: 600, fill: pal.ink });
  out += path(`M${x + w - 74} ${by + 12}l4 4 4-4`, { stroke: pal.muted, sw: 1.5, cap: 'round', join: 'round' });
  out += circle(x + w - 30, by + 14, 15, { fill: value || busy ? accent : pal.skel });
  if (busy) out += rect(x + w - 35, by + 9, 10, 10, { r: 2, fill: '#fff' });
  else out += path(`M${x + w - 30} ${by + 21}v-13M${x + w - 35.5} ${by + 13}l5.5-5.5 5.5 5.5`, { stroke: '#fff', sw: 2, cap: 'round', join: 'round' });
  return { svg: out, h };
}

export function userBubble(ctx, right, y, maxW, value, { size = 13.5 } = {}) {
  const { pal } = ctx;
  const lines = wrap(value, maxW - 32, size);
  const w = Math.min(maxW, Math.max(...lines.map((l) => textWidth(l, size))) + 32);
  const h = lines.length * 20 + 20;
  let out = rect(right - w, y, w, h, { r: 14, fill: pal.user });
  lines.forEach((l, i) => { out += text(right - w + 16, y + 25 + i * 20, l, { size, fill: pal.ink }); });
  return { svg: out, h };
}

// An assistant reply: avatar, name, optional status line and streamed prose.
export function reply(ctx, x, y, w, { widths, reveal = 1, status, tools = [] } = {}) {
  const { pal, accent } = ctx;
  let out = avatar(ctx, x, y, 28);
  out += text(x + 38, y + 18, 'Ruva V5', { size: 13, weight: 700, fill: pal.ink });
  let cy = y + 36;
  if (status) {
    out += text(x + 38 + 64, y + 18, status, { size: 11.5, fill: pal.faint });
  }
  for (const t of tools) {
    const p = pill(ctx, x + 38, cy, t.label, { size: 11, h: 24, fill: pal.dark ? pal.soft : tint(t.color ?? accent, 0.9), color: t.color ?? accent });
    out += p.svg;
    cy += 32;
  }
  const ws = widths ?? lineWidths(ctx, 5);
  out += skeleton(ctx, x + 38, cy + 4, w - 38, ws, { reveal, caret: true });
  return { svg: out, h: cy - y + ws.length * 16 + 8 };
}

// A titled card for a tool panel; returns the content box below the title.
export function panel(ctx, box, { eyebrow, title, icon: ic, shadow = true, fill } = {}) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  let out = card(ctx, x, y, w, h, { r: 12, shadow, fill });
  let top = y + 18;
  if (eyebrow) {
    out += text(x + 20, top + 10, eyebrow.toUpperCase(), { size: 10.5, weight: 700, fill: accent, ls: 0.8 });
    top += 20;
  }
  if (title) {
    if (ic) out += icon(ic, x + 20, top + 1, 16, pal.ink);
    out += text(x + (ic ? 44 : 20), top + 15, fit(title, w - 60, 16, { weight: 700 }), { size: 16, weight: 700, fill: pal.ink });
    top += 32;
  }
  return { svg: out, inner: { x: x + 20, y: top, w: w - 40, h: y + h - top - 16 } };
}

export function check(ctx, x, y, on = true, size = 18) {
  const { pal } = ctx;
  return circle(x + size / 2, y + size / 2, size / 2, { fill: on ? GREEN : pal.skel2 }) +
    (on ? icon('check', x + size * 0.18, y + size * 0.18, size * 0.64, '#fff', 2.2) : '');
}

