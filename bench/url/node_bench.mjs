// The Node side of the URL benchmark: the same inputs, the same loop, with
// `new URL(input, base)` (which also builds the href).
//
//   node bench/url/node_bench.mjs URLTESTDATA.json [SECONDS]
import { readFileSync } from 'node:fs';

const [file, secondsArg] = process.argv.slice(2);
const seconds = Number(secondsArg ?? 2);
const rows = JSON.parse(readFileSync(file, 'utf8')).filter((e) => typeof e === 'object');

let sink = 0;
function round() {
  for (const { input, base } of rows) {
    try {
      sink += (base === null ? new URL(input) : new URL(input, base)).href.length;
    } catch {
      sink += 1;
    }
  }
}

round();
let rounds = 0;
const start = process.hrtime.bigint();
let elapsed = 0;
do {
  round();
  rounds += 1;
  elapsed = Number(process.hrtime.bigint() - start) / 1e9;
} while (elapsed < seconds);
console.log(`node-url ${(rounds * rows.length / elapsed).toFixed(0)} ${rounds}`);
if (sink < 0) console.log(sink);
