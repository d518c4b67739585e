// The one benchmark table: rows are checked as they are read, and each goal is
// judged on the right number in the right direction.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { makeRow } from '../../bench/rows.mjs';
import { parseRows, verdict, formatTable } from '../../bench/table.mjs';

const row = (fields) => makeRow({ bench: 'b', figure: 'f', unit: 'ms', value: 10, ...fields });

describe('goals', () => {
  // [what, row fields, state, distance]
  for (const [what, fields, state, distance] of [
    ['no goal', { reference: 5 }, '-', undefined],
    ['ratio under a lower-is-better goal', { reference: 8, goal: 1.3 }, 'met', undefined],
    ['ratio over a lower-is-better goal', { value: 15, reference: 5, goal: 1.5 }, 'missed', 2],
    ['ratio under a higher-is-better goal', { value: 40, reference: 50, better: 'higher', goal: 1 }, 'missed', 1.25],
    ['value judged, reference only shown', { value: 0.4, reference: 0.3, goal: 1, goalOf: 'value' }, 'met', undefined],
    ['value without a reference is judged as the value', { value: 24, goal: 16, goalOf: 'ratio' }, 'missed', 1.5],
    ['a higher value goal', { value: 3000, better: 'higher', goal: 10000 }, 'missed', 10000 / 3000],
    ['a zero reference gives no ratio to judge', { value: 2, reference: 0, goal: 1.5 }, 'n/a', undefined],
  ]) {
    test(what, () => assert.deepEqual(verdict(row(fields)), distance === undefined ? { state } : { state, distance }));
  }
});

describe('reading rows', () => {
  test('every line becomes a row; the table shows the ratio and the verdict', () => {
    const text = [
      JSON.stringify(row({ figure: 'start', reference: 8, referenceLabel: 'blank', goal: 1.5 })),
      '',
      JSON.stringify(row({ figure: 'size', unit: 'bytes', value: 32614 })),
    ].join('\n');
    const rows = parseRows(text);
    assert.deepEqual(rows.map((r) => r.figure), ['start', 'size']);
    const table = formatTable(rows).split('\n');
    assert.equal(table.length, 4);
    assert.match(table[2], /start\s+\| 10\.0 ms\s+\| 8\.00 ms \(blank\) \| 1\.25x \| ratio <= 1\.5 \| met$/);
    assert.match(table[3], /size\s+\| 32,614 bytes \|\s+\|\s+\|\s+\| -$/);
  });

  for (const [what, line, message] of [
    ['not JSON', '{"bench":', /row 2: /],
    ['a value that is not a number', JSON.stringify({ bench: 'b', figure: 'f', value: 'fast' }), /row 2: b: f: value is not a number/],
    ['an unknown direction', JSON.stringify({ bench: 'b', figure: 'f', value: 1, better: 'sideways' }), /row 2: .*better must be lower or higher/],
    ['no figure', JSON.stringify({ bench: 'b', value: 1 }), /row 2: a benchmark row needs a bench and a figure/],
  ]) {
    test(`a malformed row stops the table, naming its line: ${what}`, () => {
      assert.throws(() => parseRows(`${JSON.stringify(row({}))}\n${line}`), message);
    });
  }
});

describe('the regression guard', () => {
  test('only rows past their goal by more than the factor have fallen', async () => {
    const { fallenRows } = await import('../../bench/table.mjs');
    const rows = [
      row({ figure: 'met', reference: 10, goal: 1.3 }),
      row({ figure: 'a little slow', value: 14, reference: 10, goal: 1.3 }),
      row({ figure: 'fallen', value: 30, reference: 10, goal: 1.3 }),
      row({ figure: 'fallen, higher is better', value: 40, reference: 100, better: 'higher', goal: 1 }),
      row({ figure: 'no goal', value: 1000, reference: 1 }),
    ];
    assert.deepEqual(fallenRows(rows, 1.5).map((r) => r.figure), ['fallen', 'fallen, higher is better']);
  });
});
