// Tool-panel contents of the workspace, each drawn into a box at a progress `p`
// (0 = empty, 1 = finished), so one drawing serves both the still images (p = 1)
// and every frame of a film (charts grow, code types, rows arrive, gauges fill).
import { GREEN } from './brand.mjs';
import { rect, circle, line, path, text, g, fit, textWidth, clamp, seg, easeOut, lerp } from './svg.mjs';
import { pill, skeleton, icon, tint, check, orb, avatar, wrap, ACCENTS } from './widgets.mjs';

const soft = (ctx, color, amount = 0.88) => (ctx.pal.dark ? tint(color, -0.72) : tint(color, amount));

// Bars standing up from a baseline, each with its label and value.
export function barChart(ctx, box, p, { bars, max, unit = '', format = (v) => `${Math.round(v)}${unit}` }) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  const top = max ?? Math.max(...bars.map((b) => b.value)) * 1.15;
  const base = y + h - 26;
  const ch = h - 52;
  let out = '';
  for (let i = 0; i <= 4; i += 1) {
    const gy = base - (ch * i) / 4;
    out += line(x, gy, x + w, gy, { stroke: pal.line, sw: 1, dash: i ? '3 5' : undefined });
  }
  const slot = w / bars.length;
  const bw = Math.min(56, slot * 0.56);
  bars.forEach((b, i) => {
    const k = easeOut(seg(p, i * 0.08, 0.55 + i * 0.08));
    const bh = (ch * b.value * k) / top;
    const bx = x + slot * i + (slot - bw) / 2;
    const color = b.color ?? (b.highlight ? accent : soft(ctx, accent, 0.55));
    out += rect(bx, base - bh, bw, bh, { r: 5, fill: color });
    if (k > 0.05) out += text(bx + bw / 2, base - bh - 8, format(b.value * k), { size: 12, weight: 700, fill: pal.ink, anchor: 'middle' });
    out += text(bx + bw / 2, base + 18, fit(b.label, slot - 4, 11), { size: 11, fill: pal.muted, anchor: 'middle' });
  });
  return out;
}

// Horizontal score bars, one or two series per row (two series for comparisons).
export function scoreBars(ctx, box, p, { rows, series = ['Ruva V5'], colors, max = 100 }) {
  const { pal, accent } = ctx;
  const { x, y, w } = box;
  const cols = colors ?? [accent, pal.dark ? '#6c7483' : '#aab2bf'];
  const labelW = Math.min(150, w * 0.34);
  let out = '';
  series.forEach((s, i) => {
    const lx = x + labelW + i * 110;
    out += rect(lx, y, 10, 10, { r: 3, fill: cols[i] });
    out += text(lx + 16, y + 9.5, s, { size: 11.5, fill: pal.muted, weight: 600 });
  });
  const rowH = series.length > 1 ? 46 : 36;
  rows.forEach((r, i) => {
    const ry = y + 28 + i * rowH;
    out += text(x, ry + 13, fit(r.label, labelW - 10, 12.5), { size: 12.5, fill: pal.ink, weight: 600 });
    r.values.forEach((v, j) => {
      const k = easeOut(seg(p, 0.05 + i * 0.07, 0.6 + i * 0.07));
      const bw = ((w - labelW - 46) * v * k) / max;
      const by = ry + j * 17;
      out += rect(x + labelW, by + 2, w - labelW - 46, 12, { r: 6, fill: pal.skel2 });
      out += rect(x + labelW, by + 2, bw, 12, { r: 6, fill: cols[j] });
      if (k > 0.1) out += text(x + w, by + 12.5, `${Math.round(v * k)}`, { size: 11.5, weight: 700, fill: pal.ink, anchor: 'end' });
    });
  });
  return out;
}

// A table whose rows arrive one after another. Cells are text, {check}, {pill}
// or {bar} (a small meter).
export function table(ctx, box, p, { cols, rows, rowH = 36 }) {
  const { pal, accent } = ctx;
  const { x, y, w } = box;
  const total = cols.reduce((s, c) => s + (c.w ?? 1), 0);
  const xs = [];
  let acc = x;
  for (const c of cols) { xs.push(acc); acc += (w * (c.w ?? 1)) / total; }
  let out = rect(x, y, w, 30, { r: 7, fill: pal.dark ? pal.soft : '#f7f8f9' });
  cols.forEach((c, i) => { out += text(xs[i] + 10, y + 19.5, c.label, { size: 11, weight: 700, fill: pal.muted, ls: 0.3 }); });
  rows.forEach((row, r) => {
    const k = seg(p, r * 0.12, r * 0.12 + 0.18);
    if (k <= 0) return;
    const ry = y + 30 + r * rowH;
    const op = k < 1 ? k : undefined;
    let cells = line(x, ry + rowH, x + w, ry + rowH, { stroke: pal.line, sw: 1 });
    row.forEach((cell, i) => {
      const cw = (w * (cols[i].w ?? 1)) / total - 16;
      const cx = xs[i] + 10;
      const cy = ry + rowH / 2 + 4.5;
      if (typeof cell === 'string') {
        cells += text(cx, cy, fit(cell, cw, 12), { size: 12, fill: i === 0 ? pal.ink : pal.muted, weight: i === 0 ? 600 : 400 });
      } else if (cell.check !== undefined) {
        cells += check(ctx, cx, cy - 13, cell.check, 17);
      } else if (cell.pill) {
        const color = cell.color ?? accent;
        cells += pill(ctx, cx, cy - 16, cell.pill, { size: 11, h: 22, padX: 8, fill: soft(ctx, color), color }).svg;
      } else if (cell.bar !== undefined) {
        const bw = Math.min(cw, 120);
        cells += rect(cx, cy - 9, bw, 8, { r: 4, fill: pal.skel2 });
        cells += rect(cx, cy - 9, bw * cell.bar * easeOut(k), 8, { r: 4, fill: cell.color ?? accent });
      }
    });
    out += g(cells, { opacity: op });
  });
  return out;
}

const KEYWORDS = new Set(['const', 'let', 'function', 'return', 'import', 'from', 'export', 'async', 'await',
  'if', 'else', 'for', 'of', 'new', 'class', 'def', 'fn', 'pub', 'struct', 'auto', 'true', 'false', 'null',
  'try', 'catch', 'throw', 'type', 'interface', 'int', 'void', 'std', 'use', 'mut', 'in', 'with', 'as',
  'func', 'defer', 'nil', 'range', 'go', 'package']);

function codeTokens(src) {
  const out = [];
  const re = /(\/\/.*$|#.*$)|("[^"]*"?|'[^']*'?|`[^`]*`?)|(\b\d[\d_.]*\b)|(\b[A-Za-z_][\w]*\b)|(\s+)|(.)/g;
  let m;
  while ((m = re.exec(src))) {
    if (m[1]) out.push(['c', m[1]]);
    else if (m[2]) out.push(['s', m[2]]);
    else if (m[3]) out.push(['n', m[3]]);
    else if (m[4]) out.push([KEYWORDS.has(m[4]) ? 'k' : /^[A-Z]/.test(m[4]) ? 't' : 'i', m[4]]);
    else out.push(['p', m[0]]);
  }
  return out;
}

const CODE_COLORS = { c: '#6b7585', s: '#7ee2b8', n: '#f5b35c', k: '#c39bff', t: '#7cc2ff', i: '#e3e7ee', p: '#aab3c2' };

// A dark editor with line numbers; `p` types the code from the first character.
// `marks` colour whole lines: {line, kind: 'add'|'del'|'note'}.
export function codeEditor(ctx, box, p, { file, lines, marks = [], size = 12.5, tabs = [] }) {
  const { pal } = ctx;
  const { x, y, w, h } = box;
  let out = rect(x, y, w, h, { r: 10, fill: pal.code });
  out += rect(x, y, w, 32, { r: 10, fill: '#191d25' });
  out += rect(x, y + 22, w, 10, { fill: '#191d25' });
  let tx = x + 12;
  for (const [i, name] of [file, ...tabs].entries()) {
    const tw = textWidth(name, 11.5, { mono: true }) + 22;
    if (i === 0) out += rect(tx, y + 6, tw, 26, { r: 6, fill: pal.code });
    out += text(tx + 11, y + 23, name, { size: 11.5, mono: true, fill: i === 0 ? '#e3e7ee' : '#7a8394' });
    tx += tw + 4;
  }
  const total = lines.reduce((s, l) => s + l.length + 1, 0);
  let budget = Math.floor(total * clamp(p));
  const lh = size * 1.62;
  const maxLines = Math.floor((h - 46) / lh);
  const charW = size * 0.602;
  let caret = null;
  lines.slice(0, maxLines).forEach((src, i) => {
    const ly = y + 48 + i * lh;
    if (budget <= 0) return;
    const mark = marks.find((m) => m.line === i);
    if (mark) {
      const color = { add: '#1c9b72', del: '#ea6448', note: '#2887f5' }[mark.kind];
      out += rect(x + 1, ly - size - 1, w - 2, lh, { fill: color, opacity: 0.16 });
      out += rect(x + 1, ly - size - 1, 3, lh, { fill: color });
    }
    out += text(x + 30, ly, String(i + 1), { size: size - 1.5, mono: true, fill: '#4d5564', anchor: 'end' });
    const shown = src.slice(0, Math.max(0, budget));
    budget -= src.length + 1;
    let cx = x + 44;
    let spans = '';
    for (const [kind, tok] of codeTokens(shown)) {
      if (!/^\s+$/.test(tok)) spans += `<tspan x="${Math.round(cx * 100) / 100}" fill="${CODE_COLORS[kind]}">${tok.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c])}</tspan>`;
      cx += tok.length * charW;
    }
    if (spans) out += `<text y="${Math.round(ly * 100) / 100}" font-family="'DejaVu Sans Mono', monospace" font-size="${size}" xml:space="preserve">${spans}</text>`;
    caret = [cx, ly];
  });
  if (caret && p < 1) out += rect(caret[0] + 1, caret[1] - size + 1, 7, size + 2, { fill: '#7cc2ff', opacity: 0.85 });
  return out;
}

// A terminal: commands type in, their output follows.
export function terminal(ctx, box, p, { title = 'Terminal', lines, size = 12.5 }) {
  const { x, y, w, h } = box;
  let out = rect(x, y, w, h, { r: 10, fill: '#0d1016' });
  out += rect(x, y, w, 30, { r: 10, fill: '#1a1e26' });
  out += rect(x, y + 20, w, 10, { fill: '#1a1e26' });
  ['#ff5f57', '#febc2e', '#28c840'].forEach((c, i) => { out += circle(x + 16 + i * 15, y + 15, 4.5, { fill: c }); });
  out += text(x + w / 2, y + 19.5, title, { size: 11.5, fill: '#8b94a3', anchor: 'middle', mono: true });
  const weights = lines.map((l) => (l.k === 'cmd' ? l.t.length : 8));
  const total = weights.reduce((s, v) => s + v, 0);
  let budget = total * clamp(p);
  const lh = size * 1.7;
  const maxW = Math.floor((w - 40) / (size * 0.602));
  let caret = null;
  lines.forEach((l, i) => {
    if (budget <= 0) return;
    const ly = y + 54 + i * lh;
    if (ly > y + h - 10) return;
    const n = Math.min(weights[i], budget);
    budget -= weights[i];
    if (l.k === 'cmd') {
      const shown = l.t.slice(0, Math.ceil(n)).slice(0, maxW - 2);
      out += text(x + 16, ly, '$', { size, mono: true, fill: '#2fc99a', weight: 700 });
      out += text(x + 32, ly, shown, { size, mono: true, fill: '#e3e7ee' });
      caret = [x + 32 + shown.length * size * 0.602, ly];
    } else {
      const color = { ok: '#2fc99a', warn: '#f5b35c', dim: '#6b7585', out: '#aab3c2', acc: '#7cc2ff' }[l.k] ?? '#aab3c2';
      out += text(x + 16, ly, fit(l.t, w - 32, size, { mono: true }), { size, mono: true, fill: color });
      caret = [x + 16, ly + lh];
    }
  });
  if (caret && p < 1) out += rect(caret[0] + 2, caret[1] - size + 1, 7, size + 2, { fill: '#e3e7ee', opacity: 0.8 });
  return out;
}

// A release or setup pipeline: stages light up in turn, the running one spins.
export function pipeline(ctx, box, p, { stages, vertical = false }) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  const n = stages.length;
  let out = '';
  const pos = (i) => (vertical ? [x + 18, y + 18 + (i * (h - 40)) / (n - 1)] : [x + 18 + (i * (w - 36)) / (n - 1), y + 22]);
  const done = p * n;
  for (let i = 0; i < n - 1; i += 1) {
    const [ax, ay] = pos(i);
    const [bx, by] = pos(i + 1);
    out += line(ax, ay, bx, by, { stroke: pal.line, sw: 3 });
    const k = clamp(done - i - 1 + 0.5);
    out += line(ax, ay, lerp(ax, bx, k), lerp(ay, by, k), { stroke: accent, sw: 3 });
  }
  stages.forEach((s, i) => {
    const [cx, cy] = pos(i);
    const state = done >= i + 1 ? 'done' : done > i ? 'run' : 'wait';
    if (state === 'done') out += check(ctx, cx - 13, cy - 13, true, 26);
    else {
      out += circle(cx, cy, 12, { fill: pal.card, stroke: state === 'run' ? accent : pal.line, sw: 2.5 });
      if (state === 'run') {
        const a = (done - i) * 720;
        out += circle(cx, cy, 12, { stroke: accent, sw: 3, dash: '18 60', cap: 'round', transform: `rotate(${a} ${cx} ${cy})` });
      }
    }
    const label = typeof s === 'string' ? s : s.label;
    const sub = typeof s === 'string' ? '' : s.sub;
    if (vertical) {
      out += text(cx + 26, cy + 1, label, { size: 13, weight: 600, fill: state === 'wait' ? pal.faint : pal.ink });
      if (sub) out += text(cx + 26, cy + 17, sub, { size: 11, fill: pal.muted });
      if (state !== 'wait') out += text(x + w, cy + 4, state === 'done' ? 'passed' : 'running', { size: 11, weight: 600, fill: state === 'done' ? GREEN : accent, anchor: 'end' });
    } else {
      out += text(cx, cy + 32, label, { size: 11.5, weight: 600, fill: state === 'wait' ? pal.faint : pal.ink, anchor: 'middle' });
    }
  });
  return out;
}

// A context gauge: documents are read in and the ring fills toward its limit.
export function contextGauge(ctx, box, p, { docs, capacity = 1000, unit = 'K', limit = '1M' }) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  const r = Math.min(h * 0.36, w * 0.2);
  const cx = x + r + 10;
  const cy = y + r + 14;
  const used = docs.reduce((s, d) => s + d.tokens, 0);
  const fill = easeOut(clamp(p * 1.1)) * used;
  const circ = 2 * Math.PI * r;
  let out = circle(cx, cy, r, { stroke: pal.skel2, sw: 14 });
  out += circle(cx, cy, r, { stroke: accent, sw: 14, dash: `${(circ * fill) / capacity} ${circ}`, cap: 'round', transform: `rotate(-90 ${cx} ${cy})` });
  out += text(cx, cy + 2, `${Math.round(fill)}${unit}`, { size: r * 0.42, weight: 700, fill: pal.ink, anchor: 'middle' });
  out += text(cx, cy + 22, `of ${limit} tokens`, { size: 11.5, fill: pal.muted, anchor: 'middle' });
  const lx = cx + r + 34;
  const lw = x + w - lx;
  docs.forEach((d, i) => {
    const k = seg(p, i * 0.13, i * 0.13 + 0.2);
    if (k <= 0) return;
    const dy = y + 6 + i * 44;
    let row = rect(lx, dy, lw, 36, { r: 8, fill: pal.soft });
    row += icon(d.icon ?? 'doc', lx + 10, dy + 10, 16, d.color ?? accent);
    row += text(lx + 34, dy + 22.5, fit(d.name, lw - 110, 12), { size: 12, fill: pal.ink, weight: 600 });
    row += text(lx + lw - 10, dy + 22.5, `${d.tokens}${unit}`, { size: 11.5, fill: pal.muted, anchor: 'end', weight: 600 });
    out += g(row, { opacity: k < 1 ? k : undefined, transform: k < 1 ? `translate(${(1 - k) * 30} 0)` : undefined });
  });
  const by = y + h - 22;
  out += rect(x, by, w, 10, { r: 5, fill: pal.skel2 });
  let bx = x;
  docs.forEach((d, i) => {
    const share = (w * d.tokens * clamp(p * 1.1)) / capacity;
    out += rect(bx, by, Math.max(0, share - 2), 10, { r: 5, fill: d.color ?? [accent, GREEN, '#7a5af8', '#df9a12', '#0e9fad', '#ea6448'][i % 6] });
    bx += share;
  });
  return out;
}

// Hardware cards: an accelerator or machine per card, memory filling to need.
export function hardware(ctx, box, p, { cards }) {
  const { pal, accent } = ctx;
  const { x, y, w } = box;
  const cw = (w - 14) / 2;
  let out = '';
  cards.forEach((c, i) => {
    const cx = x + (i % 2) * (cw + 14);
    const cy = y + Math.floor(i / 2) * 112;
    const k = easeOut(seg(p, i * 0.1, 0.55 + i * 0.1));
    out += rect(cx, cy, cw, 100, { r: 10, fill: pal.soft, stroke: pal.line, sw: 1 });
    out += rect(cx + 12, cy + 12, 30, 30, { r: 7, fill: c.color ?? accent });
    out += icon(c.icon ?? 'chip', cx + 19, cy + 19, 16, '#fff');
    out += text(cx + 52, cy + 25, fit(c.name, cw - 64, 13, { weight: 700 }), { size: 13, weight: 700, fill: pal.ink });
    out += text(cx + 52, cy + 41, fit(c.sub, cw - 64, 11), { size: 11, fill: pal.muted });
    out += rect(cx + 12, cy + 58, cw - 24, 10, { r: 5, fill: pal.skel2 });
    const ok = c.need <= c.mem;
    out += rect(cx + 12, cy + 58, ((cw - 24) * Math.min(c.need, c.mem) * k) / c.mem, 10, { r: 5, fill: ok ? (c.color ?? accent) : '#ea6448' });
    out += text(cx + 12, cy + 88, `${Math.round(c.need * k)} / ${c.mem} GB`, { size: 11.5, weight: 600, fill: pal.ink });
    if (k > 0.95) out += pill(ctx, cx + cw - 80, cy + 74, ok ? 'Fits' : 'Offload', { size: 10.5, h: 20, padX: 8, fill: soft(ctx, ok ? GREEN : '#ea6448'), color: ok ? GREEN : '#ea6448' }).svg;
  });
  return out;
}

// Questions that open one after another, each answer streaming in.
export function accordion(ctx, box, p, { items }) {
  const { pal, accent } = ctx;
  const { x, y, w } = box;
  let out = '';
  let cy = y;
  const openAt = Math.min(items.length - 1, Math.floor(p * items.length));
  items.forEach((q, i) => {
    const open = i === openAt;
    const k = open ? seg(p * items.length - i, 0, 0.75) : 0;
    const bodyH = open ? 58 * easeOut(Math.min(1, k * 2)) : 0;
    const h = 42 + bodyH;
    out += rect(x, cy, w, h, { r: 10, fill: open ? pal.card : pal.soft, stroke: open ? accent : pal.line, sw: open ? 1.5 : 1 });
    out += text(x + 16, cy + 26, fit(q, w - 60, 13, { weight: 600 }), { size: 13, weight: 600, fill: pal.ink });
    out += path(open ? `M${x + w - 28} ${cy + 24}l6-6 6 6` : `M${x + w - 28} ${cy + 18}l6 6 6-6`, { stroke: pal.muted, sw: 1.8, cap: 'round', join: 'round' });
    if (open && bodyH > 30) out += skeleton(ctx, x + 16, cy + 52, w - 32, [0.94, 0.82, 0.5], { reveal: k, caret: true });
    cy += h + 10;
  });
  return out;
}

// An article index: cover swatch, tag, title and reading time per row.
export function articles(ctx, box, p, { items }) {
  const { pal } = ctx;
  const { x, y, w } = box;
  let out = '';
  items.forEach((a, i) => {
    const k = seg(p, i * 0.14, i * 0.14 + 0.22);
    if (k <= 0) return;
    const ay = y + i * 78;
    const color = a.color ?? ctx.accent;
    let row = rect(x, ay, w, 68, { r: 10, fill: pal.card, stroke: pal.line, sw: 1 });
    row += rect(x + 10, ay + 10, 78, 48, { r: 7, fill: soft(ctx, color, 0.8) });
    row += icon(a.icon ?? 'book', x + 37, ay + 22, 24, color, 1.6);
    row += pill(ctx, x + 102, ay + 10, a.tag, { size: 10, h: 18, padX: 7, fill: soft(ctx, color), color }).svg;
    row += text(x + 102, ay + 47, fit(a.title, w - 190, 13.5, { weight: 700 }), { size: 13.5, weight: 700, fill: pal.ink });
    row += text(x + w - 14, ay + 23, a.mins, { size: 11, fill: pal.faint, anchor: 'end' });
    out += g(row, { opacity: k < 1 ? k : undefined, transform: k < 1 ? `translate(0 ${(1 - k) * 16})` : undefined });
  });
  return out;
}

// Zones side by side (browser, service, model backend, ...) with what each holds;
// a packet travels across the links, and locks mark what never leaves a zone.
export function zones(ctx, box, p, { zones: list, links = [] }) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  const n = list.length;
  const gap = 26;
  const zw = (w - gap * (n - 1)) / n;
  let out = '';
  list.forEach((z, i) => {
    const zx = x + i * (zw + gap);
    const color = z.color ?? [accent, GREEN, '#7a5af8'][i % 3];
    out += rect(zx, y, zw, h, { r: 12, fill: soft(ctx, color, 0.93), stroke: color, sw: 1.2, dash: z.dashed ? '6 5' : undefined });
    out += rect(zx + 12, y + 12, 28, 28, { r: 8, fill: color });
    out += icon(z.icon ?? 'globe', zx + 18, y + 18, 16, '#fff');
    out += text(zx + 48, y + 31, fit(z.label, zw - 56, 13, { weight: 700 }), { size: 13, weight: 700, fill: pal.ink });
    z.items.forEach((it, j) => {
      const k = seg(p, 0.1 + j * 0.1 + i * 0.05, 0.3 + j * 0.1 + i * 0.05);
      if (k <= 0) return;
      const iy = y + 56 + j * 40;
      let row = rect(zx + 10, iy, zw - 20, 32, { r: 8, fill: pal.card, stroke: pal.line, sw: 1 });
      const locked = it.startsWith('!');
      const label = locked ? it.slice(1) : it;
      row += icon(locked ? 'lock' : 'check', zx + 18, iy + 8, 15, locked ? '#df9a12' : GREEN, 1.7);
      row += text(zx + 40, iy + 20.5, fit(label, zw - 60, 11.5), { size: 11.5, fill: pal.ink });
      out += g(row, { opacity: k < 1 ? k : undefined });
    });
  });
  links.forEach((l, i) => {
    const ax = x + (l.from + 1) * zw + l.from * gap;
    const ly = y + h * (0.3 + i * 0.28);
    out += line(ax - 4, ly, ax + gap + 4, ly, { stroke: pal.muted, sw: 2, dash: '4 4' });
    out += path(`M${ax + gap - 2} ${ly - 5}l6 5-6 5`, { stroke: pal.muted, sw: 2, cap: 'round', join: 'round' });
    const t = (p * 3 + i * 0.5) % 1;
    out += circle(ax + t * gap, ly, 4.5, { fill: accent });
  });
  return out;
}

// A verdict card: overall score ring on a dark card and the area ratings beside it.
export function verdict(ctx, box, p, { score, label, rows }) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  const dw = Math.min(190, w * 0.4);
  let out = rect(x, y, dw, h, { r: 12, fill: '#111318' });
  const r = dw * 0.3;
  const cx = x + dw / 2;
  const cy = y + 24 + r;
  const k = easeOut(clamp(p * 1.2));
  const circ = 2 * Math.PI * r;
  out += circle(cx, cy, r, { stroke: '#2a2f3a', sw: 10 });
  out += circle(cx, cy, r, { stroke: accent, sw: 10, cap: 'round', dash: `${(circ * score * k) / 10} ${circ}`, transform: `rotate(-90 ${cx} ${cy})` });
  out += text(cx, cy + 9, (score * k).toFixed(1), { size: r * 0.62, weight: 700, fill: '#fff', anchor: 'middle' });
  out += text(cx, cy + r + 30, label, { size: 13, weight: 700, fill: '#fff', anchor: 'middle' });
  out += text(cx, cy + r + 48, 'overall verdict', { size: 11, fill: '#8b94a3', anchor: 'middle' });
  const rx = x + dw + 20;
  const rw = w - dw - 20;
  rows.forEach((row, i) => {
    const ry = y + 8 + i * 46;
    const rk = easeOut(seg(p, 0.1 + i * 0.1, 0.6 + i * 0.1));
    out += text(rx, ry + 12, row.label, { size: 12.5, weight: 600, fill: pal.ink });
    out += text(rx + rw, ry + 12, `${(row.value * rk).toFixed(1)}`, { size: 12, weight: 700, fill: pal.ink, anchor: 'end' });
    out += rect(rx, ry + 20, rw, 8, { r: 4, fill: pal.skel2 });
    out += rect(rx, ry + 20, (rw * row.value * rk) / 10, 8, { r: 4, fill: row.color ?? accent });
  });
  return out;
}

// Tiles in a grid (features, roles, output formats), popping in one by one.
export function tiles(ctx, box, p, { items, cols = 2, tileH = 92 }) {
  const { pal } = ctx;
  const { x, y, w } = box;
  const gap = 12;
  const tw = (w - gap * (cols - 1)) / cols;
  let out = '';
  items.forEach((t, i) => {
    const k = easeOut(seg(p, i * 0.1, i * 0.1 + 0.25));
    if (k <= 0) return;
    const tx = x + (i % cols) * (tw + gap);
    const ty = y + Math.floor(i / cols) * (tileH + gap);
    const color = t.color ?? Object.values(ACCENTS)[i % 6];
    let tile = rect(tx, ty, tw, tileH, { r: 10, fill: pal.card, stroke: pal.line, sw: 1 });
    tile += rect(tx + 12, ty + 12, 30, 30, { r: 8, fill: soft(ctx, color, 0.85) });
    tile += icon(t.icon ?? 'spark', tx + 19, ty + 19, 16, color, 1.7);
    tile += text(tx + 52, ty + 31, fit(t.label, tw - 62, 13, { weight: 700 }), { size: 13, weight: 700, fill: pal.ink });
    const subLines = wrap(t.sub ?? '', tw - 24, 11).slice(0, Math.max(1, Math.floor((tileH - 52) / 16)));
    subLines.forEach((s, j) => { tile += text(tx + 12, ty + 62 + j * 16, s, { size: 11, fill: pal.muted }); });
    const s = 0.9 + 0.1 * k;
    out += g(tile, { opacity: k < 1 ? k : undefined, transform: k < 1 ? `translate(${tx + tw / 2} ${ty + tileH / 2}) scale(${s}) translate(${-tx - tw / 2} ${-ty - tileH / 2})` : undefined });
  });
  return out;
}

// A tool list: rows with icon, name and a toggle; the highlight walks down as
// each tool is picked.
export function toolList(ctx, box, p, { items }) {
  const { pal, accent } = ctx;
  const { x, y, w } = box;
  const active = Math.min(items.length - 1, Math.floor(p * items.length));
  let out = '';
  items.forEach((t, i) => {
    const ty = y + i * 56;
    const on = i <= active;
    out += rect(x, ty, w, 48, { r: 10, fill: i === active ? soft(ctx, accent, 0.9) : pal.card, stroke: i === active ? accent : pal.line, sw: 1 });
    out += rect(x + 10, ty + 9, 30, 30, { r: 8, fill: on ? accent : pal.soft });
    out += icon(t.icon, x + 17, ty + 16, 16, on ? '#fff' : pal.muted, 1.7);
    out += text(x + 52, ty + 21, t.label, { size: 13, weight: 700, fill: pal.ink });
    out += text(x + 52, ty + 37, fit(t.sub, w - 120, 11), { size: 11, fill: pal.muted });
    out += rect(x + w - 50, ty + 15, 36, 20, { r: 10, fill: on ? GREEN : pal.skel });
    out += circle(on ? x + w - 24 : x + w - 40, ty + 25, 7, { fill: '#fff' });
  });
  return out;
}

// Research sources: each is read in turn, then cited in the report beside it.
export function sources(ctx, box, p, { items, reportTitle = 'Findings' }) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  const lw = w * 0.5;
  let out = '';
  const reading = p * items.length;
  items.forEach((s, i) => {
    const sy = y + i * 48;
    const state = reading >= i + 1 ? 'done' : reading > i ? 'read' : 'wait';
    out += rect(x, sy, lw, 40, { r: 9, fill: state === 'read' ? soft(ctx, accent, 0.9) : pal.soft, stroke: state === 'read' ? accent : pal.line, sw: 1 });
    const color = s.color ?? Object.values(ACCENTS)[i % 6];
    out += circle(x + 20, sy + 20, 10, { fill: color });
    out += text(x + 20, sy + 24, s.title[0], { size: 11, weight: 700, fill: '#fff', anchor: 'middle' });
    out += text(x + 38, sy + 17, fit(s.title, lw - 80, 11.5, { weight: 600 }), { size: 11.5, weight: 600, fill: pal.ink });
    out += text(x + 38, sy + 32, fit(s.from, lw - 80, 10.5), { size: 10.5, fill: pal.muted });
    if (state === 'done') out += check(ctx, x + lw - 28, sy + 11, true, 18);
    else if (state === 'read') out += circle(x + lw - 19, sy + 20, 8, { stroke: accent, sw: 2.5, dash: '14 40', cap: 'round', transform: `rotate(${reading * 720} ${x + lw - 19} ${sy + 20})` });
  });
  const rx = x + lw + 16;
  const rw = w - lw - 16;
  out += rect(rx, y, rw, h, { r: 10, fill: pal.card, stroke: pal.line, sw: 1 });
  out += text(rx + 14, y + 26, reportTitle, { size: 13.5, weight: 700, fill: pal.ink });
  const paras = Math.min(items.length, 4);
  for (let i = 0; i < paras; i += 1) {
    const k = seg(p, 0.15 + i * 0.2, 0.35 + i * 0.2);
    if (k <= 0) break;
    const py = y + 46 + i * 62;
    out += skeleton(ctx, rx + 14, py, rw - 50, [0.96, 0.9, 0.62], { reveal: k, caret: true });
    if (k >= 1) out += pill(ctx, rx + rw - 34, py + 26, `${i + 1}`, { size: 10, h: 18, padX: 6, fill: soft(ctx, accent, 0.82), color: accent }).svg;
  }
  return out;
}

// Attached files: each is uploaded, read and marked ready.
export function files(ctx, box, p, { items }) {
  const { pal, accent } = ctx;
  const { x, y, w } = box;
  let out = '';
  const kinds = { pdf: ['#ea6448', 'doc'], csv: [GREEN, 'sheet'], md: [accent, 'doc'], png: ['#7a5af8', 'image'], ts: ['#0e9fad', 'code'], pptx: ['#df9a12', 'slides'], json: ['#0e9fad', 'code'], docx: [accent, 'doc'], xlsx: [GREEN, 'sheet'] };
  items.forEach((f, i) => {
    const fy = y + i * 54;
    const k = seg(p * 1.15, i * 0.13, i * 0.13 + 0.3);
    const ext = f.name.split('.').pop();
    const [color, ic] = kinds[ext] ?? [accent, 'doc'];
    out += rect(x, fy, w, 46, { r: 10, fill: pal.card, stroke: pal.line, sw: 1 });
    out += rect(x + 10, fy + 8, 30, 30, { r: 7, fill: soft(ctx, color, 0.84) });
    out += icon(ic, x + 17, fy + 15, 16, color, 1.6);
    out += text(x + 52, fy + 20, fit(f.name, w - 200, 12.5, { weight: 600 }), { size: 12.5, weight: 600, fill: pal.ink });
    out += text(x + 52, fy + 36, f.note, { size: 10.5, fill: pal.muted });
    const bw = 90;
    out += rect(x + w - bw - 80, fy + 19, bw, 7, { r: 3.5, fill: pal.skel2 });
    out += rect(x + w - bw - 80, fy + 19, bw * k, 7, { r: 3.5, fill: k >= 1 ? GREEN : accent });
    const label = k >= 1 ? 'Ready' : k > 0 ? 'Reading' : 'Queued';
    const c = k >= 1 ? GREEN : k > 0 ? accent : pal.faint;
    out += pill(ctx, x + w - 72, fy + 12, label, { size: 10.5, h: 22, padX: 8, fill: soft(ctx, c === pal.faint ? '#8b94a3' : c), color: c }).svg;
  });
  return out;
}

// Miniatures of the output formats, drawn at progress k.
const FORMAT_ART = {
  Slides: (ctx, bx, by, bw, bh, k) => rect(bx, by, bw, bh, { r: 6, fill: '#111318' }) +
    rect(bx + 14, by + 16, bw * 0.45 * k, 10, { r: 5, fill: '#fff' }) +
    rect(bx + 14, by + 34, bw * 0.3 * k, 7, { r: 3.5, fill: '#6b7585' }) +
    [0.4, 0.65, 0.85, 0.55].map((v, i) => rect(bx + bw * 0.55 + i * bw * 0.09, by + bh - 14 - (bh - 40) * v * k, bw * 0.06, (bh - 40) * v * k, { r: 2, fill: i === 2 ? ctx.accent : '#3a4150' })).join(''),
  Document: (ctx, bx, by, bw, bh, k) => rect(bx, by, bw, bh, { r: 6, fill: ctx.pal.card, stroke: ctx.pal.line, sw: 1 }) +
    rect(bx + 14, by + 14, bw * 0.5, 9, { r: 4.5, fill: ctx.pal.ink }) +
    skeleton(ctx, bx + 14, by + 34, bw - 28, [1, 0.92, 0.96, 0.7, 0.88, 0.5], { gap: 11, h: 5, reveal: k }),
  Sheet: (ctx, bx, by, bw, bh, k) => {
    let s = rect(bx, by, bw, bh, { r: 6, fill: ctx.pal.card, stroke: ctx.pal.line, sw: 1 });
    const rows = 5; const cols = 4;
    for (let r = 0; r <= rows; r += 1) s += line(bx, by + 12 + r * ((bh - 24) / rows), bx + bw, by + 12 + r * ((bh - 24) / rows), { stroke: ctx.pal.line, sw: 1 });
    for (let c = 1; c < cols; c += 1) s += line(bx + (c * bw) / cols, by + 12, bx + (c * bw) / cols, by + bh - 12, { stroke: ctx.pal.line, sw: 1 });
    for (let r = 0; r < rows; r += 1) for (let c = 0; c < cols; c += 1) {
      if ((r * cols + c) / (rows * cols) > k) continue;
      const cw = ((bw / cols) - 14) * (c === 0 ? 0.9 : 0.5 + 0.4 * ((r * 7 + c * 3) % 5) / 5);
      s += rect(bx + (c * bw) / cols + 7, by + 12 + r * ((bh - 24) / rows) + ((bh - 24) / rows) / 2 - 3, cw, 6, { r: 3, fill: r === 0 ? GREEN : ctx.pal.skel });
    }
    return s;
  },
  Website: (ctx, bx, by, bw, bh, k) => rect(bx, by, bw, bh, { r: 6, fill: ctx.pal.card, stroke: ctx.pal.line, sw: 1 }) +
    rect(bx, by, bw, 14, { r: 6, fill: ctx.pal.soft }) + circle(bx + 9, by + 7, 2.5, { fill: '#ea6448' }) + circle(bx + 17, by + 7, 2.5, { fill: '#df9a12' }) +
    rect(bx + 12, by + 24, bw - 24, (bh - 60) * k, { r: 5, fill: soft(ctx, ctx.accent, 0.75) }) +
    rect(bx + 20, by + 34, bw * 0.35, 8, { r: 4, fill: ctx.accent, opacity: k }) +
    [0, 1, 2].map((i) => rect(bx + 12 + i * ((bw - 24) / 3), by + bh - 30, (bw - 24) / 3 - 6, 20, { r: 4, fill: ctx.pal.soft, opacity: k })).join(''),
};

export function formatThumb(ctx, name, x, y, w, h, k = 1) {
  return (FORMAT_ART[name] ?? FORMAT_ART.Document)(ctx, x, y, w, h, k);
}

// Thumbnails of the output formats (slides, document, sheet, website).
export function formats(ctx, box, p, { items = ['Slides', 'Document', 'Sheet', 'Website'] } = {}) {
  const { pal } = ctx;
  const { x, y, w, h } = box;
  const gap = 14;
  const tw = (w - gap) / 2;
  const th = (h - gap) / 2;
  let out = '';
  items.forEach((name, i) => {
    const k = easeOut(seg(p, i * 0.15, i * 0.15 + 0.4));
    const bx = x + (i % 2) * (tw + gap);
    const by = y + Math.floor(i / 2) * (th + gap);
    out += formatThumb(ctx, name, bx, by, tw, th - 22, k);
    out += text(bx + 2, by + th - 5, name, { size: 12, weight: 700, fill: pal.ink });
    if (k >= 1) out += check(ctx, bx + tw - 16, by + th - 17, true, 16);
  });
  return out;
}

// An agent swarm: a lead agent in the middle hands work to helpers around it.
export function swarm(ctx, box, p, { agents }) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  const cx = x + w / 2;
  const cy = y + h / 2;
  const rx = w / 2 - 70;
  const ry = h / 2 - 34;
  let out = '';
  const n = agents.length;
  const pts = agents.map((_, i) => {
    const a = -Math.PI / 2 + (i * 2 * Math.PI) / n;
    return [cx + Math.cos(a) * rx, cy + Math.sin(a) * ry];
  });
  pts.forEach(([ax, ay], i) => {
    out += line(cx, cy, ax, ay, { stroke: pal.line, sw: 2 });
    const t = ((p * 4 + i / n) % 1);
    const back = Math.floor(p * 4 + i / n) % 2 === 1;
    const tt = back ? 1 - t : t;
    out += circle(lerp(cx, ax, tt), lerp(cy, ay, tt), 4, { fill: back ? GREEN : accent });
  });
  out += circle(cx, cy, 40, { fill: soft(ctx, accent, 0.85) });
  out += orb(ctx, cx - 26, cy - 26, 52);
  agents.forEach((a, i) => {
    const [ax, ay] = pts[i];
    const k = clamp(p * n * 1.4 - i * 0.9);
    const done = k >= 1;
    const bw = Math.max(104, textWidth(a, 12, { weight: 700 }) + 46);
    out += rect(ax - bw / 2, ay - 24, bw, 48, { r: 10, fill: pal.card, stroke: done ? GREEN : pal.line, sw: done ? 1.5 : 1 });
    out += text(ax - bw / 2 + 12, ay - 4, a, { size: 12, weight: 700, fill: pal.ink });
    out += rect(ax - bw / 2 + 12, ay + 6, bw - 24, 6, { r: 3, fill: pal.skel2 });
    out += rect(ax - bw / 2 + 12, ay + 6, (bw - 24) * k, 6, { r: 3, fill: done ? GREEN : accent });
  });
  return out;
}

// Image understanding: a picture with regions found one by one and labelled.
export function vision(ctx, box, p, { regions }) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  let out = rect(x, y, w, h, { r: 10, fill: '#dfe9f7' });
  // A flat photo: sky, sun, hills, a desk with a laptop and a chart on the wall.
  out += rect(x, y, w, h * 0.62, { r: 10, fill: '#cfe0f5' });
  out += circle(x + w * 0.82, y + h * 0.2, h * 0.08, { fill: '#ffd27a' });
  out += path(`M${x} ${y + h * 0.62}L${x + w * 0.22} ${y + h * 0.4}L${x + w * 0.42} ${y + h * 0.58}L${x + w * 0.6} ${y + h * 0.36}L${x + w} ${y + h * 0.62}Z`, { fill: '#9cc3a8' });
  out += rect(x, y + h * 0.62, w, h * 0.38, { fill: '#c9b497' });
  out += rect(x + w * 0.3, y + h * 0.52, w * 0.3, h * 0.2, { r: 4, fill: '#2c3340' });
  out += rect(x + w * 0.32, y + h * 0.545, w * 0.26, h * 0.14, { r: 2, fill: '#7cc2ff' });
  out += path(`M${x + w * 0.27} ${y + h * 0.72}h${w * 0.36}l-${w * 0.02} ${h * 0.03}h-${w * 0.32}z`, { fill: '#3a4150' });
  out += rect(x + w * 0.7, y + h * 0.56, w * 0.08, h * 0.16, { r: 4, fill: '#ea6448' });
  out += rect(x + w * 0.71, y + h * 0.52, w * 0.06, h * 0.05, { r: 3, fill: '#ffffff' });
  regions.forEach((r, i) => {
    const k = seg(p, 0.1 + i * 0.2, 0.3 + i * 0.2);
    if (k <= 0) return;
    const color = r.color ?? [accent, GREEN, '#7a5af8', '#df9a12'][i % 4];
    const bx = x + w * r.box[0]; const by = y + h * r.box[1];
    const bw = w * r.box[2]; const bh = h * r.box[3];
    out += rect(bx, by, bw, bh, { r: 4, stroke: color, sw: 2.5, opacity: k });
    const lw = textWidth(r.label, 11, { weight: 700 }) + 14;
    out += rect(bx, by - 22, lw, 20, { r: 5, fill: color, opacity: k });
    out += text(bx + 7, by - 8, r.label, { size: 11, weight: 700, fill: '#fff', opacity: k });
  });
  return out;
}

// API keys: named keys with a daily cap and a usage meter.
export function apiKeys(ctx, box, p, { keys }) {
  const { pal, accent } = ctx;
  const { x, y, w } = box;
  let out = '';
  keys.forEach((k, i) => {
    const ky = y + i * 62;
    const kk = easeOut(seg(p, i * 0.15, 0.5 + i * 0.15));
    out += rect(x, ky, w, 52, { r: 10, fill: pal.card, stroke: pal.line, sw: 1 });
    out += rect(x + 10, ky + 11, 30, 30, { r: 8, fill: soft(ctx, accent, 0.85) });
    out += icon('key', x + 17, ky + 18, 16, accent, 1.6);
    out += text(x + 52, ky + 23, k.name, { size: 13, weight: 700, fill: pal.ink });
    out += text(x + 52, ky + 40, k.masked, { size: 11, mono: true, fill: pal.muted });
    const mx = x + w - 170;
    out += text(mx, ky + 22, `Daily cap ${k.cap}`, { size: 10.5, fill: pal.muted });
    out += rect(mx, ky + 30, 150, 7, { r: 3.5, fill: pal.skel2 });
    out += rect(mx, ky + 30, 150 * k.used * kk, 7, { r: 3.5, fill: k.used > 0.85 ? '#df9a12' : GREEN });
  });
  return out;
}

// A generated web page building up in a browser frame.
export function sitePreview(ctx, box, p, { title = 'Launch page', url = 'preview' }) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  let out = rect(x, y, w, h, { r: 10, fill: pal.card, stroke: pal.line, sw: 1 });
  out += rect(x, y, w, 34, { r: 10, fill: pal.soft });
  out += rect(x, y + 24, w, 10, { fill: pal.soft });
  ['#ff5f57', '#febc2e', '#28c840'].forEach((c, i) => { out += circle(x + 16 + i * 14, y + 17, 4, { fill: c }); });
  out += rect(x + 70, y + 8, w - 140, 18, { r: 9, fill: pal.card });
  out += icon('lock', x + 80, y + 11, 11, pal.faint);
  out += text(x + 96, y + 21, url, { size: 10.5, fill: pal.muted });
  const steps = [
    () => rect(x + 16, y + 48, w - 32, 22, { r: 4, fill: 'none' }) + rect(x + 16, y + 52, 70, 12, { r: 6, fill: pal.ink }) + [0, 1, 2].map((i) => rect(x + w - 150 + i * 44, y + 54, 34, 8, { r: 4, fill: pal.skel })).join(''),
    () => rect(x + 16, y + 80, w - 32, h * 0.36, { r: 10, fill: soft(ctx, accent, 0.86) }) +
      text(x + 36, y + 80 + h * 0.12, title, { size: Math.min(24, w / 18), weight: 700, fill: pal.ink }) +
      rect(x + 36, y + 80 + h * 0.16, w * 0.4, 9, { r: 4.5, fill: pal.skel }) + rect(x + 36, y + 80 + h * 0.16 + 16, w * 0.3, 9, { r: 4.5, fill: pal.skel }),
    () => rect(x + 36, y + 80 + h * 0.26, 96, 28, { r: 8, fill: accent }) + text(x + 84, y + 80 + h * 0.26 + 18.5, 'Get started', { size: 11.5, weight: 700, fill: '#fff', anchor: 'middle' }) +
      rect(x + w * 0.62, y + 96, w * 0.28, h * 0.36 - 32, { r: 8, fill: accent, opacity: 0.85 }),
    () => [0, 1, 2].map((i) => {
      const cw = (w - 32 - 24) / 3;
      const cx = x + 16 + i * (cw + 12);
      const cy = y + 92 + h * 0.36;
      return rect(cx, cy, cw, h - (cy - y) - 16, { r: 8, fill: pal.soft, stroke: pal.line, sw: 1 }) +
        rect(cx + 12, cy + 12, 24, 24, { r: 6, fill: [accent, GREEN, '#7a5af8'][i] }) +
        skeleton(ctx, cx + 12, cy + 48, cw - 24, [0.9, 0.7], { h: 6, gap: 12 });
    }).join(''),
  ];
  steps.forEach((s, i) => {
    const k = seg(p, i * 0.22, i * 0.22 + 0.2);
    if (k > 0) out += g(s(), { opacity: k < 1 ? k : undefined });
  });
  return out;
}

// A document being written: heading, outline on the side, sections streaming.
export function document(ctx, box, p, { title, sections }) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  const ow = Math.min(150, w * 0.3);
  let out = rect(x, y, ow, h, { r: 10, fill: pal.soft });
  out += text(x + 14, y + 24, 'Outline', { size: 11, weight: 700, fill: pal.faint, ls: 0.5 });
  const at = p * sections.length;
  sections.forEach((s, i) => {
    const sy = y + 42 + i * 28;
    const active = at >= i && at < i + 1;
    if (active) out += rect(x + 6, sy - 14, ow - 12, 24, { r: 6, fill: pal.card });
    out += circle(x + 18, sy - 2, 3.5, { fill: at >= i + 1 ? GREEN : active ? accent : pal.skel });
    out += text(x + 28, sy + 2, fit(s, ow - 36, 11.5), { size: 11.5, fill: at >= i ? pal.ink : pal.faint, weight: active ? 700 : 400 });
  });
  const dx = x + ow + 16;
  const dw = w - ow - 16;
  out += rect(dx, y, dw, h, { r: 10, fill: pal.card, stroke: pal.line, sw: 1 });
  out += text(dx + 22, y + 38, fit(title, dw - 44, 18, { weight: 700 }), { size: 18, weight: 700, fill: pal.ink });
  out += rect(dx + 22, y + 50, 60, 3, { r: 1.5, fill: accent });
  let sy = y + 76;
  sections.forEach((s, i) => {
    const k = clamp(at - i);
    if (k <= 0 || sy > y + h - 40) return;
    out += text(dx + 22, sy, s, { size: 13, weight: 700, fill: pal.ink, opacity: Math.min(1, k * 3) });
    out += skeleton(ctx, dx + 22, sy + 12, dw - 44, [0.98, 0.93, 0.6], { reveal: k, caret: true, h: 6.5, gap: 13 });
    sy += 72;
  });
  return out;
}

// A cost calculator: sliders set the volume, the monthly figure follows.
export function calculator(ctx, box, p, { sliders, total, breakdown }) {
  const { pal, accent } = ctx;
  const { x, y, w } = box;
  let out = '';
  sliders.forEach((s, i) => {
    const sy = y + i * 58;
    const k = easeOut(seg(p, i * 0.12, 0.5 + i * 0.12));
    const pos = lerp(s.from, s.to, k);
    out += text(x, sy + 12, s.label, { size: 12.5, weight: 600, fill: pal.ink });
    out += text(x + w, sy + 12, s.format(pos), { size: 12.5, weight: 700, fill: accent, anchor: 'end' });
    out += rect(x, sy + 26, w, 6, { r: 3, fill: pal.skel2 });
    out += rect(x, sy + 26, w * pos, 6, { r: 3, fill: accent });
    out += circle(x + w * pos, sy + 29, 9, { fill: '#fff', stroke: accent, sw: 2.5 });
  });
  const ty = y + sliders.length * 58 + 8;
  const k = easeOut(clamp(p * 1.1));
  out += rect(x, ty, w, 86, { r: 12, fill: '#111318' });
  out += text(x + 18, ty + 28, 'Estimated monthly spend', { size: 12, fill: '#aab3c2' });
  out += text(x + 18, ty + 64, total(k), { size: 28, weight: 700, fill: '#fff' });
  let bx = x + w * 0.55;
  const bw = w * 0.45 - 18;
  breakdown.forEach((b, i) => {
    const share = bw * b.share * k;
    out += rect(bx, ty + 40, Math.max(0, share - 3), 14, { r: 4, fill: b.color ?? [accent, GREEN, '#df9a12'][i] });
    out += text(x + w * 0.55 + i * (bw / breakdown.length), ty + 72, b.label, { size: 10.5, fill: '#aab3c2' });
    bx += share;
  });
  return out;
}

// An agent plan: steps checked off in order, the current one spinning.
export function plan(ctx, box, p, { steps }) {
  const { pal, accent } = ctx;
  const { x, y, w } = box;
  let out = '';
  const at = p * steps.length;
  steps.forEach((s, i) => {
    const sy = y + i * 46;
    const state = at >= i + 1 ? 'done' : at > i ? 'run' : 'wait';
    out += rect(x, sy, w, 38, { r: 9, fill: state === 'run' ? soft(ctx, accent, 0.9) : pal.card, stroke: state === 'run' ? accent : pal.line, sw: 1 });
    if (state === 'done') out += check(ctx, x + 10, sy + 10, true, 18);
    else if (state === 'run') out += circle(x + 19, sy + 19, 8, { stroke: accent, sw: 2.5, dash: '14 40', cap: 'round', transform: `rotate(${at * 540} ${x + 19} ${sy + 19})` });
    else out += circle(x + 19, sy + 19, 8, { stroke: pal.skel, sw: 2 });
    out += text(x + 38, sy + 23.5, fit(s, w - 120, 12.5), { size: 12.5, weight: state === 'wait' ? 400 : 600, fill: state === 'wait' ? pal.faint : pal.ink });
    if (state !== 'wait') out += text(x + w - 12, sy + 23.5, state === 'done' ? 'done' : 'working', { size: 11, weight: 600, fill: state === 'done' ? GREEN : accent, anchor: 'end' });
  });
  return out;
}

// Two options side by side, criteria scored for each, the stronger one marked.
export function compare(ctx, box, p, { left, right, rows }) {
  const { pal, accent } = ctx;
  const { x, y, w } = box;
  const colW = (w - 12) / 2;
  const other = pal.dark ? '#8b94a3' : '#6c7483';
  let out = '';
  [[left, accent], [right, other]].forEach(([name, color], i) => {
    const cx = x + i * (colW + 12);
    out += rect(cx, y, colW, 40, { r: 10, fill: i === 0 ? color : pal.soft });
    out += text(cx + colW / 2, y + 25.5, name, { size: 14, weight: 700, fill: i === 0 ? '#fff' : pal.ink, anchor: 'middle' });
  });
  rows.forEach((r, i) => {
    const ry = y + 54 + i * 52;
    const k = easeOut(seg(p, i * 0.12, 0.45 + i * 0.12));
    out += text(x + w / 2, ry + 11, r.label, { size: 11.5, weight: 600, fill: pal.muted, anchor: 'middle' });
    [[r.a, accent], [r.b, other]].forEach(([v, color], j) => {
      const cx = x + j * (colW + 12);
      out += rect(cx, ry + 20, colW, 12, { r: 6, fill: pal.skel2 });
      const bw = colW * v * k;
      out += j === 0 ? rect(cx + colW - bw, ry + 20, bw, 12, { r: 6, fill: color }) : rect(cx, ry + 20, bw, 12, { r: 6, fill: color });
    });
  });
  return out;
}

// A small chat transcript in a box (used inside larger compositions).
export function miniChat(ctx, box, p, { prompt, lines = 4 }) {
  const { pal } = ctx;
  const { x, y, w } = box;
  const k1 = seg(p, 0, 0.3);
  let out = '';
  if (k1 > 0) {
    const shown = prompt.slice(0, Math.ceil(prompt.length * k1));
    const lw = Math.min(w * 0.8, textWidth(prompt, 12) + 28);
    out += rect(x + w - lw, y, lw, 34, { r: 12, fill: pal.user });
    out += text(x + w - lw + 14, y + 21.5, fit(shown, lw - 24, 12), { size: 12, fill: pal.ink });
  }
  const k2 = seg(p, 0.3, 1);
  if (k2 > 0) {
    out += avatar(ctx, x, y + 48, 24);
    out += skeleton(ctx, x + 34, y + 56, w - 40, [0.95, 0.88, 0.92, 0.55].slice(0, lines), { reveal: k2, caret: true });
  }
  return out;
}


// A note with a coloured left rule.
export function callout(ctx, box, p, { title, body, color }) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  const c = color ?? accent;
  if (p <= 0) return '';
  const k = easeOut(seg(p, 0, 0.3));
  let out = rect(x, y, w, h, { r: 8, fill: soft(ctx, c, 0.93) });
  out += rect(x, y, 4, h, { r: 2, fill: c });
  out += text(x + 18, y + 24, title, { size: 12.5, weight: 700, fill: pal.ink });
  const lines = wrap(body, w - 36, 11.5).slice(0, Math.max(1, Math.floor((h - 36) / 17)));
  lines.forEach((l, i) => { out += text(x + 18, y + 44 + i * 17, l, { size: 11.5, fill: pal.muted }); });
  return k < 1 ? g(out, { opacity: k, transform: `translate(0 ${(1 - k) * 12})` }) : out;
}

// A prompt ready to copy, typed in as `p` grows.
export function promptBox(ctx, box, p, { label, prompt }) {
  const { pal, accent } = ctx;
  const { x, y, w, h } = box;
  let out = rect(x, y, w, h, { r: 10, fill: pal.soft, stroke: pal.line, sw: 1 });
  out += text(x + 16, y + 24, label.toUpperCase(), { size: 10.5, weight: 700, fill: accent, ls: 0.6 });
  out += rect(x + w - 64, y + 10, 50, 22, { r: 6, fill: pal.card, stroke: pal.line, sw: 1 });
  out += text(x + w - 39, y + 25, 'Copy', { size: 11, weight: 600, fill: pal.ink, anchor: 'middle' });
  const shown = prompt.slice(0, Math.round(prompt.length * clamp(p)));
  wrap(shown, w - 32, 12, { mono: true }).slice(0, Math.floor((h - 44) / 19)).forEach((l, i) => {
    out += text(x + 16, y + 52 + i * 19, l, { size: 12, mono: true, fill: pal.ink });
  });
  return out;
}

// A row of link pills.
export function pillRow(ctx, box, p, { items }) {
  let x = box.x;
  let out = '';
  items.forEach((label, i) => {
    const k = seg(p, 0.5 + i * 0.1, 0.7 + i * 0.1);
    if (k <= 0) return;
    const pl = pill(ctx, x, box.y, `${label} →`, { size: 11.5, h: 28, padX: 12, fill: ctx.pal.card, stroke: ctx.pal.line, color: ctx.accent });
    out += g(pl.svg, { opacity: k < 1 ? k : undefined });
    x += pl.w + 8;
  });
  return out;
}

// The model menu: models with their detail line, the picked one marked, and the
// reasoning and speed choices below.
export function modelMenu(ctx, box, p, { models, thinking, speed, pick = 0, level = 2 }) {
  const { pal, accent } = ctx;
  const { x, y, w } = box;
  let out = '';
  // The highlight climbs from the last model to the picked one.
  const sel = Math.round(lerp(models.length - 1, pick, easeOut(seg(p, 0, 0.5))));
  models.forEach((m, i) => {
    const my = y + i * 50;
    const on = i === sel;
    out += rect(x, my, w, 42, { r: 9, fill: on ? soft(ctx, accent, 0.9) : pal.card, stroke: on ? accent : pal.line, sw: 1 });
    out += text(x + 14, my + 18, m.label, { size: 13, weight: 700, fill: pal.ink });
    out += text(x + 14, my + 33, fit(m.detail, w - 70, 11), { size: 11, fill: pal.muted });
    if (on) out += check(ctx, x + w - 30, my + 12, true, 18);
  });
  let ty = y + models.length * 50 + 14;
  for (const [title, opts, at] of [['Reasoning', thinking, level], ['Speed', speed, 1]]) {
    out += text(x, ty + 12, title, { size: 11, weight: 700, fill: pal.faint, ls: 0.5 });
    const segW = w / opts.length;
    out += rect(x, ty + 20, w, 32, { r: 9, fill: pal.soft });
    const cur = Math.min(at, Math.floor(seg(p, 0.4, 0.9) * (at + 1)));
    out += rect(x + 3 + cur * segW, ty + 23, segW - 6, 26, { r: 7, fill: pal.card, stroke: pal.line, sw: 1 });
    opts.forEach((o, i) => {
      out += text(x + segW * i + segW / 2, ty + 40.5, o.label, { size: 12, weight: i === cur ? 700 : 400, fill: i === cur ? accent : pal.muted, anchor: 'middle' });
    });
    ty += 66;
  }
  return out;
}

// Several drawings stacked in one panel: each part takes a height (or the rest)
// and an optional share of the progress.
export function stack(ctx, box, p, parts, gap = 16) {
  let y = box.y;
  let out = '';
  const fixed = parts.reduce((s, part) => s + (part.h ?? 0), 0) + gap * (parts.length - 1);
  for (const part of parts) {
    const h = part.h ?? Math.max(40, box.h - fixed);
    const [a, b] = part.span ?? [0, 1];
    out += part.draw(ctx, { x: box.x, y, w: box.w, h }, seg(p, a, b));
    y += h + gap;
  }
  return out;
}
