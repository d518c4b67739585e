// The one table of a benchmark run: every row the benchmarks appended (see
// rows.mjs), with its reference, the ratio of the two and whether the goal is
// met or how far it is.
//
//   node bench/table.mjs ROWS.jsonl
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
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

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const file = process.argv[2];
  if (!file) {
    console.error('usage: node bench/table.mjs ROWS.jsonl');
    process.exit(2);
  }
  console.log(formatTable(parseRows(readFileSync(file, 'utf8'))));
}
