// The one table of a benchmark run: every row the benchmarks appended (see
// rows.mjs), with its reference, the ratio of the two and whether the goal is
// met or how far it is.
//
//   node bench/table.mjs [--guard FACTOR] ROWS.jsonl
//
// With --guard, the exit status is 1 when a row misses its goal by more than
// FACTOR (the regression guard of the short run).
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { makeRow } from './rows.mjs';

/** Reads the rows of a run; a line that is not a row stops the table, naming it. */
export function parseRows(text) {
  return text
    .split('\n')
    .map((line, index) => [line.trim(), index + 1])
    .filter(([line]) => line)
    .map(([line, number]) => {
      try {
        const raw = JSON.parse(line);
        return makeRow({ ...raw, referenceLabel: raw.reference_label, goalOf: raw.goal_of });
      } catch (error) {
        throw new Error(`row ${number}: ${error.message}`);
      }
    });
}

const ratioOf = (row) => (row.reference ? row.value / row.reference : null);

/**
 * Whether a row meets its goal: "met", "missed" (with the distance as a
 * factor beyond the goal), "-" without a goal, "n/a" without the numbers.
 */
export function verdict(row) {
  if (row.goal === null) return { state: '-' };
  const compared = row.goal_of === 'ratio' ? ratioOf(row) : row.value;
  if (compared === null || !Number.isFinite(compared)) return { state: 'n/a' };
  const met = row.better === 'lower' ? compared <= row.goal : compared >= row.goal;
  if (met) return { state: 'met' };
  const distance = row.better === 'lower' ? compared / row.goal : row.goal / compared;
  return { state: 'missed', distance };
}

const number = (x) => {
  if (x === null || !Number.isFinite(x)) return '-';
  const digits = Math.abs(x) >= 100 ? 0 : Math.abs(x) >= 10 ? 1 : 2;
  return x.toLocaleString('en-US', { minimumFractionDigits: digits, maximumFractionDigits: digits });
};

function goalText(row) {
  if (row.goal === null) return '';
  const sign = row.better === 'lower' ? '<=' : '>=';
  return row.goal_of === 'ratio' ? `ratio ${sign} ${row.goal}` : `${sign} ${number(row.goal)} ${row.unit}`;
}

/** The rows as a plain-text table, one line per row, grouped by benchmark in the order they came. */
export function formatTable(rows) {
  const header = ['bench', 'figure', 'value', 'reference', 'ratio', 'goal', 'status'];
  const lines = rows.map((row) => {
    const v = verdict(row);
    const ratio = ratioOf(row);
    return [
      row.bench,
      row.figure,
      `${number(row.value)} ${row.unit}`.trim(),
      row.reference === null ? '' : `${number(row.reference)} ${row.unit}${row.reference_label ? ` (${row.reference_label})` : ''}`,
      ratio === null ? '' : `${number(ratio)}x`,
      goalText(row),
      v.state === 'missed' ? `missed by ${number(v.distance)}x` : v.state,
    ];
  });
  const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
  const render = (cells) => cells.map((c, i) => c.padEnd(widths[i])).join(' | ').trimEnd();
  return [render(header), widths.map((w) => '-'.repeat(w)).join('-|-'), ...lines.map(render)].join('\n');
}

/** The rows that miss their goal by more than `factor`: regressions, not noise. */
export function fallenRows(rows, factor) {
  return rows.filter((row) => {
    const v = verdict(row);
    return v.state === 'missed' && v.distance > factor;
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { values, positionals } = parseArgs({ options: { guard: { type: 'string' } }, allowPositionals: true });
  const file = positionals[0];
  if (!file) {
    console.error('usage: node bench/table.mjs [--guard FACTOR] ROWS.jsonl');
    process.exit(2);
  }
  const rows = parseRows(readFileSync(file, 'utf8'));
  console.log(formatTable(rows));
  if (values.guard !== undefined) {
    const factor = Number(values.guard);
    const fallen = fallenRows(rows, factor);
    for (const row of fallen) console.error(`bench guard: ${row.bench}: ${row.figure} missed its goal by more than ${factor}x`);
    if (fallen.length) process.exit(1);
    console.log(`bench guard: no figure missed its goal by more than ${factor}x`);
  }
}
