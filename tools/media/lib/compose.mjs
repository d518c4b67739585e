// Whole pictures built from the widgets: the workspace window with a chat and a
// tool panel (film frames, story images, posters), and the feature layout of the
// gallery images (headline beside a floating panel).
import { GREEN } from './brand.mjs';
import { rect, text, g, path, circle, fit, textWidth, clamp, easeOut } from './svg.mjs';
import {
  backdrop, appWindow, sidebar, header, composer, userBubble, reply, panel, card, pill, icon, orb, tint, wrap, lineWidths,
} from './widgets.mjs';

export const CHATS = [
  'Q3 launch brief', 'Refactor billing hooks', 'Supplier risk research', 'Offsite agenda draft',
  'Weekly metrics digest', 'Onboarding email copy', 'Pricing page review', 'Latency regression notes',
];

// The window and sidebar never move within a shot, so they form the base layer
// that the renderer draws once and reuses under every frame.
//
// `s` describes one moment of the workspace:
//   chats, active, rail      sidebar state
//   prompt, typed (0..1)     the prompt being typed in the composer
//   sent                     the prompt has become a user message
//   reveal (0..1)            how much of the reply has streamed
//   tools                    status pills above the reply
//   attachments              files in the composer
//   panel {eyebrow, title, icon, draw(ctx, box, p)}, panelIn (0..1), panelP (0..1)
export function workspace(ctx, s, { W = 1280, H = 720 } = {}) {
  const { pal } = ctx;
  const win = { x: 24, y: 20, w: W - 48, h: H - 40 };
  const frame = appWindow(ctx, win.x, win.y, win.w, win.h, { title: s.windowTitle ?? 'corvix' });
  const clip = ctx.def('win-clip', `<clipPath id="win-clip"><rect x="${win.x}" y="${win.y}" width="${win.w}" height="${win.h}" rx="14"/></clipPath>`);
  const side = { x: win.x, y: frame.inner.y, w: 214, h: frame.inner.h };
  const main = { x: side.x + side.w, y: frame.inner.y, w: win.w - side.w, h: frame.inner.h };
  let base = backdrop(ctx, W, H) + frame.svg;
  base += g(sidebar(ctx, side, { chats: s.chats ?? CHATS, active: s.active ?? 0, rail: s.rail ?? -1 }) +
    header(ctx, main, { status: s.status ?? 'Ruva V5 ready · Agent', title: s.chatTitle }), { 'clip-path': clip });

  const withPanel = !!s.panel;
  const colW = withPanel ? 420 : Math.min(720, main.w - 120);
  const colX = withPanel ? main.x + 26 : main.x + (main.w - colW) / 2;
  let over = '';
  let y = main.y + 66;
  if (s.sent) {
    const b = userBubble(ctx, colX + colW, y, colW * 0.86, s.prompt);
    over += b.svg;
    y += b.h + 22;
    const r = reply(ctx, colX, y, colW, { widths: s.widths ?? lineWidths(ctx, 6), reveal: s.reveal ?? 1, tools: s.tools ?? [], status: s.replyStatus });
    over += r.svg;
    y += r.h + 14;
    if (s.result && (s.resultIn ?? 1) > 0) over += resultCard(ctx, colX + 38, y, colW - 38, s.result, s.resultIn ?? 1);
  }
  if (s.sent) {
    const comp = composer(ctx, colX, 0, colW, { busy: (s.reveal ?? 1) < 1, mode: s.mode, model: s.model });
    over += g(comp.svg, { transform: `translate(0 ${main.y + main.h - comp.h - 18})` });
  } else {
    over += emptyState(ctx, main, s);
  }
  if (withPanel) {
    const k = easeOut(clamp(s.panelIn ?? 1));
    const px = main.x + colW + 48;
    const box = { x: px + (1 - k) * (main.w - colW), y: main.y + 62, w: main.x + main.w - px - 16, h: main.h - 78 };
    const pnl = panel(ctx, box, { eyebrow: s.panel.eyebrow ?? 'Workspace tool', title: s.panel.title, icon: s.panel.icon });
    let inner = pnl.svg;
    inner += path(`M${box.x + box.w - 34} ${box.y + 20}l10 10M${box.x + box.w - 24} ${box.y + 20}l-10 10`, { stroke: pal.faint, sw: 1.6, cap: 'round' });
    inner += s.panel.draw(ctx, pnl.inner, s.panelP ?? 1);
    over += g(inner, { 'clip-path': clip });
  }
  return { base, overlay: over };
}

const MODE_CHIPS = [['slides', 'Slides'], ['arcs', 'Swarm'], ['search', 'Deep Research'], ['doc', 'Docs'], ['globe', 'Websites'], ['sheet', 'Sheets']];

// The empty state before the first message: greeting, the composer in the middle
// of the page (the prompt being typed) and the prompt-mode chips under it.
function emptyState(ctx, main, s) {
  const { pal, accent } = ctx;
  const w = Math.min(660, main.w - 160);
  const x = main.x + (main.w - w) / 2;
  const value = (s.prompt ?? '').slice(0, Math.round((s.prompt ?? '').length * (s.typed ?? 0)));
  const comp = composer(ctx, x, 0, w, { value, caret: (s.typed ?? 0) > 0 && (s.typed ?? 0) < 1, attachments: s.attachments ?? [], mode: s.mode, model: s.model });
  const y = main.y + main.h * 0.5 - comp.h / 2 + 6;
  let out = text(x + w / 2, y - 58, s.heroTitle ?? 'Ruva V5', { size: 34, weight: 700, fill: pal.ink, anchor: 'middle' });
  out += text(x + w / 2, y - 28, 'What should we work on today?', { size: 14.5, fill: pal.muted, anchor: 'middle' });
  out += g(comp.svg, { transform: `translate(0 ${y})` });
  const widths = MODE_CHIPS.map(([, label]) => textWidth(label, 12.5, { weight: 600 }) + 44);
  let cx = x + (w - widths.reduce((a, b) => a + b, 0) - 8 * (widths.length - 1)) / 2;
  const cy = y + comp.h + 18;
  MODE_CHIPS.forEach(([ic, label], i) => {
    const on = label === s.mode;
    out += rect(cx, cy, widths[i], 32, { r: 16, fill: on ? tint(accent, pal.dark ? -0.6 : 0.88) : pal.window, stroke: on ? accent : pal.line, sw: 1 });
    out += icon(ic, cx + 12, cy + 8, 16, on ? accent : pal.muted);
    out += text(cx + 34, cy + 20.5, label, { size: 12.5, weight: 600, fill: pal.ink });
    cx += widths[i] + 8;
  });
  return out;
}

// The reply's closing card: a title and the points it settled, checked off.
function resultCard(ctx, x, y, w, { title, rows }, k) {
  const { pal } = ctx;
  const h = 44 + rows.length * 28;
  let out = card(ctx, x, y, w, h, { r: 10, shadow: false, fill: pal.soft });
  out += text(x + 16, y + 26, fit(title, w - 32, 13, { weight: 700 }), { size: 13, weight: 700, fill: pal.ink });
  rows.forEach((row, i) => {
    const ry = y + 44 + i * 28;
    out += circle(x + 24, ry + 4, 8, { fill: GREEN });
    out += icon('check', x + 18.5, ry - 1.5, 11, '#fff', 2.2);
    out += text(x + 40, ry + 8.5, fit(row, w - 56, 12), { size: 12, fill: pal.ink });
  });
  const e = easeOut(k);
  return g(out, { opacity: k < 1 ? e : undefined, transform: k < 1 ? `translate(0 ${(1 - e) * 14})` : undefined });
}

// The gallery layout: kicker, headline and three points on the left, the tool
// panel floating on the right with a stat chip over its corner.
export function feature(ctx, f, { W = 1280, H = 720 } = {}) {
  const { pal, accent } = ctx;
  let out = backdrop(ctx, W, H);
  const lx = 72;
  const kick = pill(ctx, lx, 96, f.kicker.toUpperCase(), { size: 11, h: 26, padX: 12, fill: pal.dark ? tint(accent, -0.6) : tint(accent, 0.86), color: accent, weight: 700 });
  out += kick.svg;
  const lines = wrap(f.title, 470, 44, { weight: 700 });
  lines.forEach((l, i) => { out += text(lx, 176 + i * 54, l, { size: 44, weight: 700, fill: pal.ink }); });
  let y = 176 + (lines.length - 1) * 54 + 44;
  const sub = wrap(f.lead, 460, 16);
  sub.forEach((l, i) => { out += text(lx, y + i * 25, l, { size: 16, fill: pal.muted }); });
  y += sub.length * 25 + 22;
  for (const pt of f.points) {
    out += circle(lx + 11, y + 6, 11, { fill: pal.dark ? tint(GREEN, -0.55) : tint(GREEN, 0.85) });
    out += icon('check', lx + 4, y - 1, 14, GREEN, 2);
    out += text(lx + 32, y + 11, fit(pt, 440, 14.5), { size: 14.5, fill: pal.ink, weight: 600 });
    y += 36;
  }
  out += orb(ctx, lx, H - 84, 30);
  out += text(lx + 40, H - 63.5, 'CorVix', { size: 17, weight: 700, fill: pal.ink });
  out += text(lx + 110, H - 63.5, 'Ruva V5 workspace', { size: 14, fill: pal.muted });

  const box = { x: 610, y: 84, w: 600, h: 556 };
  const pnl = panel(ctx, box, { eyebrow: f.panel.eyebrow, title: f.panel.title, icon: f.panel.icon });
  out += pnl.svg + f.panel.draw(ctx, pnl.inner, 1);
  if (f.chip) {
    const cw = Math.max(textWidth(f.chip.value, 24, { weight: 700 }), textWidth(f.chip.label, 12)) + 40;
    const cy = Math.max(y + 6, H - 200);
    out += card(ctx, lx, cy, cw, 78, { r: 12, fill: pal.dark ? '#1f2430' : '#111318', stroke: 'none' });
    out += text(lx + 20, cy + 34, f.chip.value, { size: 24, weight: 700, fill: '#fff' });
    out += text(lx + 20, cy + 58, f.chip.label, { size: 12, fill: '#aab3c2' });
  }
  return out;
}

// The submission logo: the orb and the word mark on a quiet field.
export function logo(ctx, { W = 1280, H = 720 } = {}) {
  const { pal } = ctx;
  let out = rect(0, 0, W, H, { fill: pal.window });
  out += circle(W / 2, H / 2 - 78, 168, { fill: tint(ctx.accent, 0.93) });
  out += orb(ctx, W / 2 - 100, H / 2 - 178, 200);
  out += text(W / 2, H / 2 + 168, 'CorVix', { size: 64, weight: 700, fill: pal.ink, anchor: 'middle', ls: 1 });
  out += text(W / 2, H / 2 + 208, 'Ruva V5 AI workspace', { size: 20, fill: pal.muted, anchor: 'middle' });
  return out;
}


