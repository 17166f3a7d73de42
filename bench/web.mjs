// The web page's size and speed in headless chromium, printed beside the same
// figures of the window build (run by bench/web.sh, never by the tests):
//   transfer  the bytes the page loads (as served, and as gzip would send them)
//   title     navigation start to the first picture of the title drawn
//   latency   a key event's time stamp to the changed picture drawn, and to the
//             next frame painted after it
//   cpu       the page's main thread while the game waits at the order menu
//
//   node bench/web.mjs --web DIR --deps DIR [--runs N] [--native FILE]
// --native names the window build's figures as bench/run.sh prints them.

import {readFileSync, readdirSync, statSync} from 'node:fs';
import {join} from 'node:path';
import {parseArgs} from 'node:util';
import {gzipSync} from 'node:zlib';

import {launchChromium, loadPuppeteer, serveFolder, typeCodes, waitForGame} from '../tests/web/support.mjs';

const {values: opt} = parseArgs({options: {web: {type: 'string'}, deps: {type: 'string'},
                                           runs: {type: 'string', default: '5'}, native: {type: 'string'}}});
const runs = Number(opt.runs);
const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (v) => v.toFixed(1) + ' ms';
const kib = (b) => (b / 1024).toFixed(1) + ' KiB';

const puppeteer = loadPuppeteer(opt.deps);
const chromium = await launchChromium(puppeteer);
const server = await serveFolder(opt.web);

async function freshPage() {
  const context = await chromium.browser.createBrowserContext();
  const page = await context.newPage();
  return {context, page, cdp: await page.createCDPSession()};
}

// Transfer: one load, every request counted.
const files = readdirSync(opt.web).filter((f) => statSync(join(opt.web, f)).isFile());
const gzipped = files.reduce((sum, f) => sum + gzipSync(readFileSync(join(opt.web, f)), {level: 9}).length, 0);

// Navigation to the title, in a fresh profile each run.
const titles = [], transfers = [];
for (let i = 0; i < runs; ++i) {
  const before = server.stats.bytes;
  const p = await freshPage();
  await p.page.goto(server.url + '?time=12:00:00');
  await waitForGame(p.page, 0);
  titles.push(await p.page.evaluate(() => window.vornadeli.firstFrameAt));
  transfers.push(server.stats.bytes - before);
  await p.context.close();
}

// Latency: at the first name of the setup, a letter and Backspace in turn,
// each changing the picture; one key at a time, waiting for its picture.
const latencies = [];
for (let i = 0; i < runs; ++i) {
  const p = await freshPage();
  await p.page.goto(server.url + '?time=12:00:00');
  await waitForGame(p.page, 0);
  let taken = 0;
  const type = async (codes) => {
    await typeCodes(p.page, p.cdp, codes);
    taken += codes.length;
    await waitForGame(p.page, taken);
  };
  await type([32]);
  await type([50]);
  await p.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const start = await p.page.evaluate(() => window.vornadeli.latencies.length);
  for (let k = 0; k < 20; ++k) {
    await type([97]);
    await type([8]);
  }
  await p.page.waitForFunction((n) => window.vornadeli.latencies.length >= n, {}, start + 40);
  latencies.push(...(await p.page.evaluate((n) => window.vornadeli.latencies.slice(n), start)));
  await p.context.close();
}
// CPU while waiting at the first order menu: the page's main thread busy, per
// cent of the wall time, over 10 s after 1 s to settle.
let waitingCpu;
{
  const p = await freshPage();
  await p.page.goto(server.url + '?time=12:00:00');
  await waitForGame(p.page, 0);
  const toMenu = [...Array.from(' 2ann\r19\r', (c) => c.charCodeAt(0)), 0x8f,
                  ...Array.from('sa\r10\r  ', (c) => c.charCodeAt(0))];
  await typeCodes(p.page, p.cdp, toMenu);
  await waitForGame(p.page, toMenu.length);
  await new Promise((done) => setTimeout(done, 1000));
  await p.cdp.send('Performance.enable');
  const busy = async () => (await p.cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const before = await busy(), t0 = performance.now();
  await new Promise((done) => setTimeout(done, 10000));
  waitingCpu = (await busy() - before) / ((performance.now() - t0) / 1000) * 100;
  await p.context.close();
}
await chromium.close();
await server.close();

const drawn = latencies.map((l) => l.drawn - l.key), painted = latencies.map((l) => l.painted - l.key);
const rows = [
  ['Transfer size of the page (4 files, no compression)', kib(median(transfers)),
   files.map((f) => `${f} ${statSync(join(opt.web, f)).size}`).join(', ')],
  ['Transfer size, compressed with gzip -9', kib(gzipped), ''],
  ['Navigation to the first picture of the title', ms(median(titles)), `runs: ${titles.map((t) => t.toFixed(0)).join(' ')}`],
  ['Latency, key event to the changed picture drawn', `median ${ms(median(drawn))}, worst ${ms(Math.max(...drawn))}`,
   `${drawn.length} keys`],
  ['Latency, key event to the next frame painted', `median ${ms(median(painted))}, worst ${ms(Math.max(...painted))}`,
   `${painted.length} keys`],
  ['CPU while waiting at the order menu (the page\'s main thread, 10 s)', waitingCpu.toFixed(2) + ' %', ''],
];
console.log('| web page, headless chromium | figure | |\n|---|---|---|');
for (const r of rows) console.log(`| ${r.join(' | ')} |`);
if (opt.native) {
  console.log('\n| window build | median | floor | ratio | goal | | every run |\n|---|---|---|---|---|---|---|');
  // The rows of bench/run.sh's first table (the journal's own table follows).
  const lines = readFileSync(opt.native, 'utf8').split('\n');
  const first = lines.findIndex((l) => l.startsWith('| benchmark |'));
  // It ends at a line that is no row, or at the next table's heading.
  const end = lines.findIndex((l, i) => i > first + 1 && (!l.startsWith('|') || lines[i + 1]?.startsWith('|---')));
  for (const l of lines.slice(first + 2, end < 0 ? undefined : end)) console.log(l);
}
