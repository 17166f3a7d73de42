// The web page's size and speed in headless chromium, each beside a floor page
// measured the same way in the same run, then the window build's figures
// (run by bench/web.sh, never by the tests):
//   transfer  the bytes the page loads (as served, and as gzip would send them)
//   start     navigation start to the first picture drawn: the title, against
//             a floor page that fetches a picture of the canvas's size and
//             draws it as the page does
//   keys      a key event's time stamp to the changed picture drawn, and to
//             the next frame painted after it, every key from the first (the
//             one that ends the title), against the floor page drawing a
//             changed picture at every key
//   idle      the CPU time of chromium's renderer processes (and of all its
//             processes) while the game waits on the title and at the order
//             menu, against an empty page
//
//   node bench/web.mjs --web DIR --deps DIR [--runs N] [--native FILE]
// --native names the window build's figures as bench/run.sh prints them.

import {mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync, copyFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';
import {gzipSync} from 'node:zlib';

import {launchChromium, loadPuppeteer, serveFolder, typeCodes, waitForGame} from '../tests/web/support.mjs';

const {values: opt} = parseArgs({options: {web: {type: 'string'}, deps: {type: 'string'},
                                           runs: {type: 'string', default: '5'}, native: {type: 'string'}}});
const runs = Number(opt.runs);
const IdleSeconds = 10, SettleSeconds = 5;
const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (v) => v.toFixed(1) + ' ms';
const kib = (b) => (b / 1024).toFixed(1) + ' KiB';
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) + ' x' : '–');
const met = (ok) => (ok ? 'met' : 'not met');

// ---- The floor pages --------------------------------------------------------

// The floor: the game's page without the game. It fetches the map picture (a
// picture of the canvas's size, one bit a pixel), draws it on a canvas laid
// out as the game's (the same whole factors), and at every key draws the
// other of two pictures, keeping the same figures as the game's page does.
const FloorPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>floor</title><link rel="icon" href="data:,">
<style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
  #game { position: fixed; left: 0; top: 0; right: 0; bottom: 32px; }
  canvas { position: absolute; }</style></head>
<body><div id="game"><canvas id="screen" width="720" height="348" tabindex="0"></canvas></div>
<script>
'use strict';
const W = 720, H = 348;
const run = {started: true, waiting: false, keysTaken: 0, frames: 0, firstFrameAt: null, latencies: [],
             finished: false};
window.vornadeli = run;
const area = document.getElementById('game'), canvas = document.getElementById('screen');
const ctx = canvas.getContext('2d');
const picture = document.createElement('canvas');
picture.width = W;
picture.height = H;
const pictureCtx = picture.getContext('2d');
const image = pictureCtx.createImageData(W, H), pixels = new Uint32Array(image.data.buffer);
let bits = null, shown = 0;
const w = area.clientWidth, h = area.clientHeight;
const dw = w * 3 >= h * 4 ? Math.floor(h * 4 / 3) : w, dh = w * 3 >= h * 4 ? h : Math.floor(w * 3 / 4);
canvas.width = W * Math.max(1, Math.floor(dw / W));
canvas.height = H * Math.max(1, Math.floor(dh / H));
canvas.style.width = dw + 'px';
canvas.style.height = dh + 'px';
canvas.style.left = Math.floor((w - dw) / 2) + 'px';
canvas.style.top = Math.floor((h - dh) / 2) + 'px';
function draw(inverted) {
  for (let y = 0; y < H; ++y)
    for (let x = 0; x < W; ++x)
      pixels[y * W + x] = ((bits[4 + y * 90 + (x >> 3)] >> (7 - (x & 7))) & 1) ^ inverted ? 0xffffffff : 0xff000000;
  pictureCtx.putImageData(image, 0, 0);
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(picture, 0, 0, canvas.width, canvas.height);
  run.frames++;
}
fetch('VORNADEL.I').then((r) => r.arrayBuffer()).then((buffer) => {
  bits = new Uint8Array(buffer);
  draw(0);
  run.firstFrameAt = performance.now();
  run.waiting = true;
});
// ?clock: a band of the picture drawn again every second, as the title's
// clock is.
if (location.search.includes('clock')) {
  const tick = () => {
    if (bits) {
      shown ^= 1;
      for (let i = 210 * W; i < 311 * W; ++i) pixels[i] = ~pixels[i] | 0xff000000;
      pictureCtx.putImageData(image, 0, 0, 0, 210, W, 101);
      const fy = canvas.height / H;
      ctx.drawImage(picture, 0, 210, W, 101, 0, 210 * fy, canvas.width, 101 * fy);
    }
    setTimeout(tick, 1000 - Date.now() % 1000);
  };
  tick();
}
document.addEventListener('keydown', (e) => {
  if (!bits) return;
  e.preventDefault();
  const key = e.timeStamp;
  shown ^= 1;
  draw(shown);
  const drawn = performance.now();
  run.keysTaken++;
  requestAnimationFrame(() => run.latencies.push({key, drawn, painted: performance.now()}));
});
canvas.focus();
</script></body></html>
`;
const EmptyPage = '<!DOCTYPE html><html><head><meta charset="utf-8"><title>empty</title>' +
                  '<link rel="icon" href="data:,"></head><body></body></html>\n';

const floorDir = mkdtempSync(join(tmpdir(), 'vornadeli-floor-'));
writeFileSync(join(floorDir, 'index.html'), FloorPage);
writeFileSync(join(floorDir, 'empty.html'), EmptyPage);
copyFileSync(join(opt.web, 'VORNADEL.I'), join(floorDir, 'VORNADEL.I'));

const puppeteer = loadPuppeteer(opt.deps);
const chromium = await launchChromium(puppeteer);
const server = await serveFolder(opt.web);
const floor = await serveFolder(floorDir);
const browserCdp = await chromium.browser.target().createCDPSession();

async function freshPage() {
  const context = await chromium.browser.createBrowserContext();
  const page = await context.newPage();
  return {context, page, cdp: await page.createCDPSession()};
}

// ---- CPU time of chromium's processes, from the kernel's per-thread counters

// Nanoseconds on a CPU of every thread of the processes, by type: the
// renderers and all of chromium.
async function cpuNow() {
  const {processInfo} = await browserCdp.send('SystemInfo.getProcessInfo');
  const total = {renderer: 0, all: 0};
  for (const p of processInfo) {
    let ns = 0;
    try {
      for (const task of readdirSync(`/proc/${p.id}/task`)) {
        try {
          ns += Number(readFileSync(`/proc/${p.id}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
        } catch (e) {
          // The thread ended meanwhile.
        }
      }
    } catch (e) {
      continue;  // the process ended meanwhile
    }
    if (p.type === 'renderer') total.renderer += ns;
    total.all += ns;
  }
  return total;
}

// Per cent of one core over IdleSeconds, after SettleSeconds (the work a
// page leaves behind it, such as the compiling of its hot code, dies down in
// a few seconds); and how often the game woke meanwhile.
async function idleCpu(page) {
  await new Promise((done) => setTimeout(done, SettleSeconds * 1000));
  const wakes = () => page.evaluate(() => (window.vornadeli && window.vornadeli.wakes) || 0);
  const before = await cpuNow(), wakesBefore = await wakes(), t0 = performance.now();
  await new Promise((done) => setTimeout(done, IdleSeconds * 1000));
  const after = await cpuNow(), seconds = (performance.now() - t0) / 1000;
  const share = (k) => (after[k] - before[k]) / 1e9 / seconds * 100;
  return {renderer: share('renderer'), all: share('all'), wakes: ((await wakes()) - wakesBefore) / seconds};
}

// ---- Idle: an empty page, then the game on its title and at the order menu ---

// First, while the browser has run nothing else: in its first tab, so that
// no renderer of a page closed before is still winding down.
let idle;
{
  const page = (await chromium.browser.pages())[0];
  const p = {page, cdp: await page.createCDPSession()};
  await p.page.goto(floor.url + 'empty.html');
  const emptyCpu = await idleCpu(p.page);
  await p.page.goto(floor.url + '?clock');
  const clockCpu = await idleCpu(p.page);
  await p.page.goto(server.url + '?time=12:00:00');
  await waitForGame(p.page, 0);
  const title = await idleCpu(p.page);
  const toMenu = [...Array.from(' 2ann\r19\r', (c) => c.charCodeAt(0)), 0x8f,
                  ...Array.from('sa\r10\r  ', (c) => c.charCodeAt(0))];
  await typeCodes(p.page, p.cdp, toMenu);
  await waitForGame(p.page, toMenu.length);
  const menu = await idleCpu(p.page);
  await p.page.goto('about:blank');
  idle = {empty: emptyCpu, clock: clockCpu, title, menu};
}
// ---- Transfer -----------------------------------------------------------------

const files = readdirSync(opt.web).filter((f) => statSync(join(opt.web, f)).isFile());
const gzipped = files.reduce((sum, f) => sum + gzipSync(readFileSync(join(opt.web, f)), {level: 9}).length, 0);

// ---- Start: the game's page and the floor's in turn, a fresh profile each ----

const starts = {game: [], floor: []}, transfers = [];
for (let i = 0; i < runs; ++i) {
  for (const which of ['game', 'floor']) {
    const before = server.stats.bytes;
    const p = await freshPage();
    await p.page.goto((which === 'game' ? server.url : floor.url) + '?time=12:00:00');
    await waitForGame(p.page, 0);
    starts[which].push(await p.page.evaluate(() => window.vornadeli.firstFrameAt));
    if (which === 'game') transfers.push(server.stats.bytes - before);
    await p.context.close();
  }
}

// ---- Keys: one at a time, each waited for, every key from the first ---------

// The game: the key that ends the title, the number of players, then a letter
// and Backspace in turn at the first name, each changing the picture. The
// floor: as many keys, each drawing the other picture.
const KeysARun = 42;
const keys = {game: [], floor: [], first: [], floorFirst: []};
for (let i = 0; i < runs; ++i) {
  for (const which of ['game', 'floor']) {
    const p = await freshPage();
    await p.page.goto((which === 'game' ? server.url : floor.url) + '?time=12:00:00');
    await waitForGame(p.page, 0);
    await p.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const codes = Array.from({length: KeysARun}, (_, k) => (which === 'floor' ? 97 : [32, 50][k] ?? [97, 8][k % 2]));
    for (let k = 0; k < codes.length; ++k) {
      await typeCodes(p.page, p.cdp, [codes[k]]);
      await waitForGame(p.page, k + 1);
      // A pause between keys, as a person leaves one, so that no key waits
      // for the frame of the key before it.
      await new Promise((done) => setTimeout(done, 20 + Math.random() * 20));
    }
    await p.page.waitForFunction((n) => window.vornadeli.latencies.length >= n, {}, KeysARun);
    const got = await p.page.evaluate(() => window.vornadeli.latencies);
    keys[which].push(...got);
    keys[which === 'game' ? 'first' : 'floorFirst'].push(got[0]);
    await p.context.close();
  }
}

await chromium.close();
await server.close();
await floor.close();
rmSync(floorDir, {recursive: true, force: true});

const painted = (l) => l.map((k) => k.painted - k.key), drawn = (l) => l.map((k) => k.drawn - k.key);
const game = {start: median(starts.game), painted: painted(keys.game), drawn: drawn(keys.game),
              first: painted(keys.first)};
const base = {start: median(starts.floor), painted: painted(keys.floor), drawn: drawn(keys.floor),
              first: painted(keys.floorFirst)};
const worst = (v) => Math.max(...v);
const pct = (v) => v.toFixed(3) + ' %';
const rows = [
  ['Transfer size of the page (no compression)', kib(median(transfers)), '', '',
   files.map((f) => `${f} ${statSync(join(opt.web, f)).size}`).join(', '), ''],
  ['Transfer size, compressed with gzip -9', kib(gzipped), '', '', '', ''],
  ['Navigation to the first picture (the title)', ms(game.start), ms(base.start), ratio(game.start, base.start),
   'at most 2 x', met(game.start <= 2 * base.start)],
  ['Key to the next frame painted, every key', `median ${ms(median(game.painted))}, worst ${ms(worst(game.painted))}`,
   `median ${ms(median(base.painted))}, worst ${ms(worst(base.painted))}`,
   ratio(median(game.painted), median(base.painted)), 'median at most 1.5 x, worst under 17 ms',
   met(median(game.painted) <= 1.5 * median(base.painted) && worst(game.painted) < 17)],
  ['The first key (it ends the title) to its frame painted',
   `median ${ms(median(game.first))}, worst ${ms(worst(game.first))}`,
   `median ${ms(median(base.first))}, worst ${ms(worst(base.first))}`, ratio(median(game.first), median(base.first)),
   'under 17 ms', met(worst(game.first) < 17)],
  ['Key to the changed picture drawn', `median ${ms(median(game.drawn))}, worst ${ms(worst(game.drawn))}`,
   `median ${ms(median(base.drawn))}, worst ${ms(worst(base.drawn))}`, '', '', ''],
  [`CPU of the renderers waiting at the order menu, ${IdleSeconds} s`, pct(idle.menu.renderer),
   pct(idle.empty.renderer), ratio(idle.menu.renderer, idle.empty.renderer), 'at most 2 x',
   met(idle.menu.renderer <= 2 * idle.empty.renderer)],
  [`CPU of the renderers on the title (its clock turns every second), ${IdleSeconds} s`, pct(idle.title.renderer),
   `${pct(idle.empty.renderer)}; the floor page drawing a band every second: ${pct(idle.clock.renderer)}`,
   ratio(idle.title.renderer, idle.clock.renderer), '', ''],
  ['CPU of all chromium\'s processes at the order menu / on the title',
   `${pct(idle.menu.all)} / ${pct(idle.title.all)}`,
   `${pct(idle.empty.all)} / ${pct(idle.clock.all)}`, '', '', ''],
  ['Wake-ups of the game a second at the order menu / on the title',
   `${idle.menu.wakes.toFixed(2)} / ${idle.title.wakes.toFixed(2)}`, '', '', '', ''],
];
console.log(`Medians of ${runs} runs (${keys.game.length} keys of the game, ${keys.floor.length} of the floor page)`);
console.log('\n| web page, headless chromium | figure | floor page | ratio | goal | |\n|---|---|---|---|---|---|');
for (const r of rows) console.log(`| ${r.join(' | ')} |`);
console.log(`\nEvery start, game: ${starts.game.map((t) => t.toFixed(0)).join(' ')}; ` +
            `floor: ${starts.floor.map((t) => t.toFixed(0)).join(' ')}`);
console.log(`Every first key, painted, game: ${game.first.map((t) => t.toFixed(1)).join(' ')}; ` +
            `floor: ${base.first.map((t) => t.toFixed(1)).join(' ')}`);
if (opt.native) {
  console.log('\n| window build | median | floor | ratio | goal | | every run |\n|---|---|---|---|---|---|---|');
  // The rows of bench/run.sh's first table (the journal's own table follows).
  const lines = readFileSync(opt.native, 'utf8').split('\n');
  const first = lines.findIndex((l) => l.startsWith('| benchmark |'));
  // It ends at a line that is no row, or at the next table's heading.
  const end = lines.findIndex((l, i) => i > first + 1 && (!l.startsWith('|') || lines[i + 1]?.startsWith('|---')));
  for (const l of lines.slice(first + 2, end < 0 ? undefined : end)) console.log(l);
}
