// Machine-readable figures of the benchmarks. Each benchmark still prints its
// own report; when CORVIX_BENCH_ROWS names a file, it also appends one JSON
// line per figure there, and tools/bench.sh builds one table from the lines of
// every benchmark of a run. A row:
//
//   { bench, figure, value, unit, reference, reference_label, better, goal, goal_of }
//
// `reference` is the figure it is compared with, measured in the same run
// (null when the figure stands alone); `better` is "lower" or "higher"; `goal`
// is a limit, met when the compared number is on the `better` side of it; the
// compared number (`goal_of`) is the ratio value / reference, or the value
// itself ("value"; always so when there is no reference).
//
// From a shell script:
//   node bench/rows.mjs --bench url --figure 'parse+href' --value 2314638 --unit inputs/s \
//     --reference 405699 --reference-label 'node URL' --better higher --goal 1
import { appendFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const DIRECTIONS = new Set(['lower', 'higher']);

/** Checks a row and gives it its stored shape; throws on a malformed row. */
export function makeRow({ bench, figure, value, unit, reference = null, referenceLabel = '', better = 'lower', goal = null, goalOf = 'ratio' }) {
  if (!bench || !figure) throw new Error('a benchmark row needs a bench and a figure');
  const number = (x, what) => {
    if (x === null || x === undefined || x === '') return null;
    const n = Number(x);
    if (!Number.isFinite(n)) throw new Error(`${bench}: ${figure}: ${what} is not a number (${x})`);
    return n;
  };
  if (!DIRECTIONS.has(better)) throw new Error(`${bench}: ${figure}: better must be lower or higher`);
  if (goalOf !== 'ratio' && goalOf !== 'value') throw new Error(`${bench}: ${figure}: goal_of must be ratio or value`);
  const ref = number(reference, 'reference');
  return {
    bench,
    figure,
    value: number(value, 'value'),
    unit: unit || '',
    reference: ref,
    reference_label: referenceLabel || '',
    better,
    goal: number(goal, 'goal'),
    goal_of: ref === null ? 'value' : goalOf,
  };
}

/** Appends a row to the collecting file, when a run collects them. */
export function reportRow(fields) {
  const row = makeRow(fields);
  const file = process.env.CORVIX_BENCH_ROWS;
  if (file) appendFileSync(file, `${JSON.stringify(row)}\n`);
  return row;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { values } = parseArgs({
    options: {
      bench: { type: 'string' },
      figure: { type: 'string' },
      value: { type: 'string' },
      unit: { type: 'string' },
      reference: { type: 'string' },
      'reference-label': { type: 'string' },
      better: { type: 'string', default: 'lower' },
      goal: { type: 'string' },
      'goal-of': { type: 'string', default: 'ratio' },
    },
  });
  reportRow({ ...values, referenceLabel: values['reference-label'], goalOf: values['goal-of'] });
}
