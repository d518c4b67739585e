// The accessibility audit of the browser suites: axe-core run inside a
// playwright page over WCAG 2.1 A/AA and best-practice rules. The page's own
// state is audited as it stands: the rules on structure, names and roles run
// once over the whole page, and the colour rules run under each colour
// preference (switched with emulateMedia, read once transitions have ended),
// over the whole page or only over what a state adds to it; colour rules are
// most of axe's time.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const AXE_SOURCE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

export const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];
const COLOUR_RULES = ['color-contrast', 'link-in-text-block'];

/**
 * The colour preferences each page is audited under: none, the user asking
 * for more contrast, colours forced by the system, and a dark device setting
 * without and with more contrast (the dark palette of theme "system").
 * Forced colours are audited on the light scheme only: under chromium's
 * emulation the computed -webkit-text-fill-color, which axe reads as the
 * text colour, keeps the page's own colour while the background is forced,
 * so on the dark system palette axe measures pairs nobody sees.
 */
export const COLOUR_MODES = [
  { name: 'default', media: { colorScheme: 'light', contrast: 'no-preference', forcedColors: 'none' } },
  { name: 'more contrast', media: { colorScheme: 'light', contrast: 'more', forcedColors: 'none' } },
  { name: 'forced colours', media: { colorScheme: 'light', contrast: 'no-preference', forcedColors: 'active' } },
  { name: 'dark', media: { colorScheme: 'dark', contrast: 'no-preference', forcedColors: 'none' } },
  { name: 'dark, more contrast', media: { colorScheme: 'dark', contrast: 'more', forcedColors: 'none' } },
];

export const VIEWPORTS = [
  { name: 'wide', width: 1280, height: 860 },
  { name: 'narrow', width: 390, height: 844 },
];

/** Waits until every finite animation and transition on the page has ended. */
async function settle(page) {
  await page.evaluate(async () => {
    const finite = document.getAnimations().filter((a) => {
      const timing = a.effect?.getComputedTiming?.();
      return timing && Number.isFinite(timing.endTime);
    });
    await Promise.race([Promise.all(finite.map((a) => a.finished.catch(() => {}))), new Promise((r) => setTimeout(r, 3000))]);
  });
}

/**
 * Runs axe-core over the page as it stands: the colour rules only
 * (`colour`), every other rule (`colour` false), or all (undefined); over
 * the elements `scope` (selectors) names, or the whole page. Returns its
 * violations, each as `{ rule, impact, help, targets }`, leaving out the
 * `allowed` ones: entries `{ rule, selector }`, a rule on the elements a CSS
 * selector matches.
 * @param {import('playwright-core').Page} page
 */
export async function audit(page, { colour, allowed = [], scope = null } = {}) {
  await settle(page);
  const hasAxe = await page.evaluate(() => typeof window.axe === 'object');
  // evaluate runs outside the page's content security policy, which would refuse an injected script tag.
  if (!hasAxe) await page.evaluate(AXE_SOURCE);
  const options = colour ? { runOnly: { type: 'rule', values: COLOUR_RULES } } : { runOnly: { type: 'tag', values: AXE_TAGS } };
  if (colour === false) options.rules = Object.fromEntries(COLOUR_RULES.map((rule) => [rule, { enabled: false }]));
  const exceptions = allowed.map(({ rule, selector }) => ({ rule, selector }));
  return page.evaluate(async ([opts, allowedHere, scopeHere]) => {
    const isAllowed = (rule, target) => {
      const node = target.length === 1 ? document.querySelector(target[0]) : null;
      return !!node && allowedHere.some((a) => a.rule === rule && node.matches(a.selector));
    };
    const present = scopeHere && scopeHere.filter((selector) => document.querySelector(selector));
    if (present && present.length === 0) return [];
    const result = await window.axe.run(present ? { include: present.map((s) => [s]) } : document, opts);
    return result.violations
      .map((v) => ({
        rule: v.id,
        impact: v.impact,
        help: v.help,
        targets: v.nodes.filter((n) => !isAllowed(v.id, n.target)).map((n) => ({ target: n.target.join(' '), summary: n.failureSummary })),
      }))
      .filter((v) => v.targets.length > 0);
  }, [options, exceptions, scope]);
}

/**
 * Audits the page: its structure once, and its colours under each colour
 * preference, over the whole page or `colourScope` (selectors: what a state
 * adds, when the rest was audited already). Returns the findings as readable
 * lines ("<where> [<mode>] <rule>: <selector> …"); an empty list means no
 * violation. An `allowed` entry with `modes` (names of COLOUR_MODES) holds
 * only under those. The page is left with no colour preference.
 */
export async function auditPage(page, where, { allowed = [], colourScope = null } = {}) {
  const lines = [];
  const note = (mode, violations) => {
    for (const v of violations) {
      for (const t of v.targets) lines.push(`${where} [${mode}] ${v.rule} (${v.impact}): ${t.target} — ${t.summary.split('\n').slice(0, 2).join(' ')}`);
    }
  };
  const allowedIn = (mode) => allowed.filter((a) => !a.modes || a.modes.includes(mode));
  await page.emulateMedia(COLOUR_MODES[0].media);
  note('structure', await audit(page, { colour: false, allowed: allowed.filter((a) => !a.modes) }));
  for (const mode of COLOUR_MODES) {
    await page.emulateMedia(mode.media);
    note(mode.name, await audit(page, { colour: true, allowed: allowedIn(mode.name), scope: colourScope }));
  }
  await page.emulateMedia(COLOUR_MODES[0].media);
  return lines;
}
