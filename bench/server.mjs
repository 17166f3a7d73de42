// The table server's figures (run by bench/server.sh, never by the tests):
//   latency  a key typed at one seat's page to the changed picture painted on
//            another seat's page (an open table), beside the browser build's
//            own key to painted picture, in one chromium, run by run; keys
//            at any point of a frame and keys just after one, apart
//   memory   tables whose seats think: the server's resident set and every
//            game's proportional set, and the processor time of both over 10 s
//   load     N tables of four seats played by a client of ours at a person's
//            pace (a key every two seconds at the seat asked): the 99th
//            percentile of key to frame at the seats, memory a table, CPU a key,
//            beside the same game's keys in the headless runner; N raised
//   restart  the server with every table of the load killed with SIGKILL and
//            started again: the time until every table waits for its key again
//
//   node bench/server.mjs --bin BUILD --web WEB --deps DIR [--runs N] [--only LIST] [--tables N,N,...]

import {spawn, spawnSync} from 'node:child_process';
import {mkdirSync, readFileSync, readdirSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {parseArgs} from 'node:util';

import {launchChromium, loadPuppeteer, serveFolder, typeCodes, waitForGame} from '../tests/web/support.mjs';

const {values: opt} = parseArgs({options: {bin: {type: 'string'}, web: {type: 'string'}, deps: {type: 'string'},
                                           runs: {type: 'string', default: '5'}, only: {type: 'string'},
                                           tables: {type: 'string', default: '100,250,500,1000'},
                                           seconds: {type: 'string', default: '40'}}});
const runs = Number(opt.runs), only = opt.only ? opt.only.split(',') : ['latency', 'memory', 'load', 'restart'];
const WebSocket = createRequire(resolve(opt.deps, 'package.json'))('ws');
const bin = (name) => join(resolve(opt.bin), name);
const work = join(tmpdir(), `vornadeli-server-bench-${process.pid}`);
mkdirSync(work, {recursive: true});
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN; };
const percentile = (v, p) => { const s = [...v].sort((a, b) => a - b); return s.length ? s[Math.min(s.length - 1, Math.floor(s.length * p))] : NaN; };
const ms = (v) => `${v.toFixed(2)} ms`;
const Clock = '00:40:00';
const rows = [];
// A player's keys fall at any point of the page's frame (60 a second), and
// chromium paints a page that painted less than a frame ago at the next
// frame, and a page idle for longer at once. The benchmark's loop, left to
// itself, types every key at the same point a few milliseconds after the
// frame it waited for. Keys are typed both ways, in passes of their own: at
// once ('locked'), and each after a pause of its own, 0 to 16 ms in steps
// that visit the whole frame ('spread', as a player's fall).
const Passes = ['spread', 'locked'];
const phase = (pass, n) => pass === 'spread' ? sleep((n * 7) % 17) : Promise.resolve();

async function startServer(state, port = 0, extra = []) {
  const child = spawn(bin('vornadeli-server'), ['--listen', `127.0.0.1:${port}`, '--state', state, '--quiet',
                                                '--max-tables', '100000', '--max-tables-per-address', '100000',
                                                '--max-connections-per-address', '100000', '--game-clock', Clock,
                                                ...extra], {stdio: ['ignore', 'pipe', 'inherit']});
  const line = await new Promise((done, fail) => {
    let out = '';
    child.stdout.on('data', (d) => { out += d; if (out.includes('\n')) done(out.split('\n')[0]); });
    child.on('exit', (code) => fail(new Error(`server ended with ${code}`)));
  });
  const p = Number(/:(\d+) with/.exec(line)[1]);
  return {child, port: p, url: `http://127.0.0.1:${p}`, started: performance.now()};
}
const stop = (server, signal = 'SIGTERM') => new Promise((done) => {
  if (server.child.exitCode !== null) return done();
  server.child.once('exit', done);
  server.child.kill(signal);
});

// Processor time (ms) and memory of a process and its children, from /proc.
function processFigures(pid) {
  const ticks = 100;
  const cpu = (p) => {
    try {
      const f = readFileSync(`/proc/${p}/stat`, 'utf8').split(') ')[1].split(' ');
      return (Number(f[11]) + Number(f[12])) * 1000 / ticks;
    } catch (e) { return 0; }
  };
  const field = (p, file, name) => {
    try {
      const m = new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(readFileSync(`/proc/${p}/${file}`, 'utf8'));
      return m ? Number(m[1]) : 0;
    } catch (e) { return 0; }
  };
  const children = readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
  return {serverCpu: cpu(pid), serverRss: field(pid, 'status', 'VmRSS'), children: children.length,
          childCpu: children.reduce((a, c) => a + cpu(c), 0),
          childPss: children.reduce((a, c) => a + field(c, 'smaps_rollup', 'Pss'), 0),
          childRss: children.reduce((a, c) => a + field(c, 'smaps_rollup', 'Rss'), 0)};
}

// ---- Seats of our own client ------------------------------------------------

function seatSocket(server, id, token, onMessage) {
  return new Promise((done, fail) => {
    const ws = new WebSocket(`ws://127.0.0.1:${server.port}/t/${id}/ws`, {perMessageDeflate: false});
    ws.on('open', () => { ws.send(JSON.stringify({t: 'hello', token})); done(ws); });
    ws.on('message', (d, binary) => onMessage(binary ? d : JSON.parse(d), binary));
    ws.on('error', fail);
  });
}

// A table of `players` person seats, started; gives its sockets and state.
async function makeTable(server, players, open, onSeat) {
  const r = await fetch(`${server.url}/api/tables`, {method: 'POST', headers: {'Content-Type': 'application/json'},
                                                       body: JSON.stringify({players, open})});
  const {id, host} = await r.json();
  const table = {id, host, seats: {}, prompt: null, waiting: null};
  let invites;
  const hostWs = await seatSocket(server, id, host, (m, binary) => {
    if (binary) return;
    if (m.t === 'invites') invites = m.tokens;
    if (m.t === 'table') table.prompt = m.prompt;
    if (m.t === 'waiting') { table.waiting = m; if (table.onWaiting) table.onWaiting(m); }
  });
  table.hostWs = hostWs;
  while (!invites) await sleep(2);
  for (let s = 1; s <= players; ++s) {
    const seat = {s, ws: null};
    seat.ws = await seatSocket(server, id, invites[s], (m, binary) => onSeat && onSeat(table, seat, m, binary));
    seat.ws.send(JSON.stringify({t: 'name', name: 'P' + s}));
    table.seats[s] = seat;
  }
  await sleep(20);
  hostWs.send(JSON.stringify({t: 'start'}));
  return table;
}

// ---- Latency ---------------------------------------------------------------

async function latency() {
  const log = (...a) => { if (process.env.VERBOSE) console.log(...a); };
  const chromium = await launchChromium(loadPuppeteer(opt.deps), undefined,
                                        ['--disable-background-timer-throttling', '--disable-renderer-backgrounding',
                                         '--disable-backgrounding-occluded-windows']);
  const web = await serveFolder(opt.web);
  const server = await startServer(join(work, 'latency'), 0, ['--keys-per-second', '1000']);
  const figures = Object.fromEntries(Passes.map((p) => [p, {own: [], ownDrawn: [], apart: [], apartDrawn: []}]));
  const keys = [];
  for (let k = 0; k < 20; ++k) keys.push([0x31], [8]);
  for (let i = 0; i < runs; ++i) {
    // The browser build: at the first name, a letter and Backspace in turn.
    {
      const context = await chromium.browser.createBrowserContext();
      const page = await context.newPage();
      const cdp = await page.createCDPSession();
      await page.goto(web.url + '?time=12:00:00');
      await waitForGame(page, 0);
      let taken = 0;
      const type = async (codes) => { await typeCodes(page, cdp, codes); taken += codes.length; await waitForGame(page, taken); };
      await type([32]);
      await type([50]);
      for (const pass of Passes) {
        const start = await page.evaluate(() => window.vornadeli.latencies.length);
        for (let k = 0; k < 20; ++k) {
          await phase(pass, 2 * k);
          await type([97]);
          await phase(pass, 2 * k + 1);
          await type([8]);
        }
        await page.waitForFunction((n) => window.vornadeli.latencies.length >= n, {}, start + 40);
        const l = await page.evaluate((n) => window.vornadeli.latencies.slice(n), start);
        figures[pass].own.push(...l.map((x) => x.painted - x.key));
        figures[pass].ownDrawn.push(...l.map((x) => x.drawn - x.key));
      }
      log('browser build done');
      await context.close();
    }
    // Through the server: seat 1 types its home land's digit and Backspace
    // in turn; seat 2's page paints the change.
    {
      const r = await fetch(`${server.url}/api/tables`, {method: 'POST', headers: {'Content-Type': 'application/json'},
                                                           body: JSON.stringify({players: 2, open: true})});
      const {id, host} = await r.json();
      const context = await chromium.browser.createBrowserContext();
      const hostPage = await context.newPage();
      await hostPage.goto(`${server.url}/t/${id}#${host}`);
      await hostPage.waitForFunction(() => window.vornadeliTable.invites, {polling: 20});
      const invites = await hostPage.evaluate(() => window.vornadeliTable.invites);
      const pages = [];
      // Each seat in a window of its own, both in front, as on two screens.
      const windows = [await chromium.browser.createBrowserContext(), await chromium.browser.createBrowserContext()];
      for (const s of [1, 2]) {
        const page = await windows[s - 1].newPage();
        await page.setViewport({width: 800, height: 560});
        // Every key event's time stamp and every picture message's arrival
        // (page time), so that a key is matched with the first picture
        // after it, never an earlier one.
        await page.evaluateOnNewDocument(() => {
          const t = window.benchTimes = {keys: [], arrivals: []};
          document.addEventListener('keydown', (e) => t.keys.push(performance.timeOrigin + e.timeStamp), true);
          const Socket = window.WebSocket;
          window.WebSocket = class extends Socket {
            constructor(...a) {
              super(...a);
              this.addEventListener('message', (e) => {
                if (typeof e.data !== 'string' && new Uint8Array(e.data)[0] === 0x46) t.arrivals.push(performance.timeOrigin + performance.now());
              });
            }
          };
        });
        await page.goto(`${server.url}/t/${id}#${invites[s]}`);
        await page.waitForFunction(() => window.vornadeliTable.role === 'seat', {polling: 20});
        await page.evaluate((n) => { document.getElementById('name').value = n; }, 'P' + s);
        await page.evaluate(() => document.getElementById('joinbutton').click());
        pages.push({page, cdp: await page.createCDPSession()});
      }
      await hostPage.evaluate(() => new Promise((done) => setTimeout(done, 100)));
      await hostPage.evaluate(() => document.getElementById('start').click());
      const [one, two] = pages;
      log('seats open', await one.page.evaluate(() => document.visibilityState), await two.page.evaluate(() => document.visibilityState));
      await one.page.waitForFunction(() => { const r = window.vornadeliTable; return r.waiting && r.table.prompt.what === 'homeland'; },
                                     {polling: 20});
      log('home land asked');
      const breakdown = [];
      for (const pass of Passes) for (const [n, codes] of keys.entries()) {
        const a1 = {keys: await one.page.evaluate(() => window.benchTimes.keys.length)};
        await phase(pass, n);
        await typeCodes(one.page, one.cdp, codes);
        await one.page.waitForFunction((n) => window.benchTimes.keys.length > n, {polling: 2}, a1.keys);
        const key = await one.page.evaluate((n) => window.benchTimes.keys[n], a1.keys);
        // Seat 2's first picture drawn after the key, and its frame painted.
        const seen = (k) => {
          const r = window.vornadeliTable, t = window.benchTimes;
          const drawn = r.drawnTimes.find((d) => d > k), painted = drawn && r.frameTimes.find((f) => f >= drawn);
          return painted ? {drawn, painted, arrival: t.arrivals.find((a) => a > k)} : null;
        };
        const handle = await two.page.waitForFunction(seen, {polling: 2, timeout: 5000}, key)
          .catch(async (e) => {
            for (const q of [one, two]) console.log(JSON.stringify(await q.page.evaluate(() => { const r = window.vornadeliTable; return {frames: r.frames, ft: r.frameTimes.length, sent: r.keysSent, prompt: r.table.prompt, role: r.role, seat: r.seat, notices: r.notices}; })));
            throw e;
          });
        const {arrival, drawn, painted} = await handle.jsonValue();
        const ownArrival = await one.page.evaluate((k) => window.benchTimes.arrivals.find((a) => a > k), key);
        figures[pass].apart.push(painted - key);
        figures[pass].apartDrawn.push(drawn - key);
        breakdown.push([ownArrival - key, arrival - key, drawn - arrival, painted - drawn]);
      }
      log('key to own picture message, to the other seat\'s, that one to drawn, drawn to painted:\n' +
          breakdown.map((b) => b.map((v) => v.toFixed(1)).join(' ')).join(' | '));
      for (const w of windows) await w.close();
      await context.close();
    }
  }
  await stop(server);
  await web.close();
  await chromium.close();
  for (const pass of Passes) {
    const {own, ownDrawn, apart, apartDrawn} = figures[pass];
    const a = median(apart), o = median(own), how = pass === 'spread' ? 'keys at any point of a frame' : 'keys just after a frame';
    if (process.env.VERBOSE) console.log(pass, '\napart', apart.map((v) => v.toFixed(1)).join(' '), '\nown', own.map((v) => v.toFixed(1)).join(' '));
    rows.push([`Key at one seat to the picture drawn at another, over loopback (${how})`,
               `median ${ms(median(apartDrawn))}, worst ${ms(Math.max(...apartDrawn))}`,
               `browser build, key to drawn: median ${ms(median(ownDrawn))}`, `${(median(apartDrawn) / median(ownDrawn)).toFixed(2)} x`,
               '', '']);
    rows.push([`Key at one seat to the picture painted at another, over loopback (${how})`,
               `median ${ms(a)}, worst ${ms(Math.max(...apart))}`, `browser build, key to painted: median ${ms(o)}`,
               `${(a / o).toFixed(2)} x`, 'within 2 x and under 10 ms', a <= 2 * o && a < 10 ? 'met' : 'not met']);
  }
}

// ---- Memory and CPU while seats think --------------------------------------

async function memory() {
  const n = 100;
  const server = await startServer(join(work, 'memory'));
  const base = processFigures(server.child.pid);
  const tables = [];
  for (let i = 0; i < n; ++i) tables.push(await makeTable(server, 4, false));
  for (const t of tables) while (!t.waiting) await sleep(5);
  await sleep(1000);
  const a = processFigures(server.child.pid), t0 = performance.now();
  await sleep(10000);
  const b = processFigures(server.child.pid), seconds = (performance.now() - t0) / 1000;
  const perTable = ((a.serverRss - base.serverRss) + a.childPss) / n / 1024;
  const cpu = ((b.serverCpu - a.serverCpu) + (b.childCpu - a.childCpu)) / seconds / 10;  // per cent of a core
  rows.push([`Memory a table while its seats think (${n} tables of four seats)`, `${perTable.toFixed(2)} MiB`,
             `the game ${(a.childPss / n / 1024).toFixed(2)} MiB proportional (${(a.childRss / n / 1024).toFixed(2)} MiB resident), the server ${((a.serverRss - base.serverRss) / n / 1024).toFixed(2)} MiB`,
             '', 'under 4 MiB', perTable < 4 ? 'met' : 'not met']);
  rows.push([`CPU of ${n} waiting tables, 10 s`, `${cpu.toFixed(3)} % of a core`,
             `server ${((b.serverCpu - a.serverCpu) / seconds / 10).toFixed(3)} %, games ${((b.childCpu - a.childCpu) / seconds / 10).toFixed(3)} %`,
             '', 'none beyond their timers', cpu < 1 ? 'met' : 'not met']);
  for (const t of tables) { t.hostWs.terminate(); for (const s of Object.values(t.seats)) s.ws.terminate(); }
  await stop(server);
}

// ---- Load ------------------------------------------------------------------------

// The keys of the game the computer plays alone, without those the server
// types (the title, the number of players, the names).
function recordedKeys() {
  const r = spawnSync(bin('table-reference'), ['record', Clock, '4'], {encoding: 'utf8', maxBuffer: 1 << 26});
  return JSON.parse(r.stdout).keys.filter((k) => !['title', 'playercount', 'name'].includes(k.what)).map((k) => k.k);
}

let loadState = null;

async function load() {
  const keys = recordedKeys();
  const results = [];
  const counts = opt.tables.split(',').map(Number);
  for (const n of counts) {
    const state = join(work, `load-${n}`);
    rmSync(state, {recursive: true, force: true});
    const server = await startServer(state);
    const latencies = [];
    let sentKeys = 0, stopping = false;
    // At the seat asked, a key two seconds (jittered) after the game waits.
    const onSeat = (table, seat, m, binary) => {
      if (binary && m[0] === 0x46 && seat.sentAt) {
        latencies.push(performance.now() - seat.sentAt);
        seat.sentAt = 0;
      }
      // A key that changed nothing on view has no frame: the game waits again.
      if (!binary && m.t === 'waiting') seat.sentAt = 0;
    };
    const tables = [];
    const t0 = performance.now();
    for (let i = 0; i < n; ++i) {
      const t = await makeTable(server, 4, false, onSeat);
      t.next = 0;
      t.onWaiting = (m) => {
        if (stopping || t.next >= keys.length || !t.prompt || t.prompt.typist !== 'seat') return;
        setTimeout(() => {
          const seat = t.seats[t.prompt.owner];
          if (stopping || !seat) return;
          seat.sentAt = performance.now();
          seat.ws.send(JSON.stringify({t: 'key', k: [keys[t.next++]]}));
          ++sentKeys;
        }, 1500 + Math.random() * 1000);
      };
      tables.push(t);
    }
    const setup = (performance.now() - t0) / 1000;
    await sleep(5000);
    latencies.length = 0;
    const a = processFigures(server.child.pid), k0 = sentKeys, w0 = performance.now();
    await sleep(Number(opt.seconds) * 1000);
    const b = processFigures(server.child.pid), k1 = sentKeys, seconds = (performance.now() - w0) / 1000;
    const perKey = ((b.serverCpu - a.serverCpu) + (b.childCpu - a.childCpu)) / Math.max(1, k1 - k0);
    const memoryPerTable = (b.serverRss + b.childPss) / n / 1024;
    results.push({n, p99: percentile(latencies, 0.99), p50: median(latencies), keys: k1 - k0, seconds, perKey,
                  memoryPerTable, setup, serverCpu: (b.serverCpu - a.serverCpu) / seconds / 10,
                  childCpu: (b.childCpu - a.childCpu) / seconds / 10});
    const last = results[results.length - 1];
    console.log(`load ${n} tables: p50 ${ms(last.p50)}, p99 ${ms(last.p99)}, ${last.keys} keys in ${seconds.toFixed(0)} s, ` +
                `${perKey.toFixed(3)} ms CPU a key, ${memoryPerTable.toFixed(2)} MiB a table, server ${last.serverCpu.toFixed(1)} %, games ${last.childCpu.toFixed(1)} %`);
    stopping = true;
    if (n === counts[counts.length - 1]) {
      loadState = {state, server, tables};
    } else {
      for (const t of tables) { t.hostWs.terminate(); for (const s of Object.values(t.seats)) s.ws.terminate(); }
      await stop(server);
    }
    if (last.p99 > 50) break;
  }
  // The same keys in the headless runner: CPU a key.
  const journalDir = join(loadState ? loadState.state : '', readdirSync(loadState.state)[0], 'vornadeli');
  const journal = join(journalDir, readdirSync(journalDir)[0]);
  const h = spawnSync('bash', ['-c', `TIMEFORMAT=%U+%S; time ${bin('vornadeli-headless')} --journal ${journal} --printer /dev/null >/dev/null`],
                      {encoding: 'utf8'});
  const [u, s] = h.stderr.trim().split('\n').pop().split('+').map(Number);
  mkdirSync(join(work, 'ref'), {recursive: true});
  spawnSync(bin('table-reference'), ['replay', journal, join(work, 'ref')]);
  const taken = JSON.parse(readFileSync(join(work, 'ref', 'prompt.json'), 'utf8')).keys;
  const best = results.filter((r) => r.p99 <= 50).pop() || results[0];
  rows.push([`Load: tables of four seats, a key every 2 s at the seat asked`, `${best.n} tables with p99 ${ms(best.p99)} (median ${ms(best.p50)})`,
             results.map((r) => `${r.n}: p99 ${ms(r.p99)}`).join('; '), '', 'at least 1000 tables, p99 under 50 ms',
             best.n >= 1000 && best.p99 <= 50 ? 'met' : 'not met']);
  rows.push(['Load: memory a table', `${best.memoryPerTable.toFixed(2)} MiB`, `server and games at ${best.n} tables`, '', 'under 4 MiB',
             best.memoryPerTable < 4 ? 'met' : 'not met']);
  rows.push(['Load: CPU a key (server and game)', `${best.perKey.toFixed(3)} ms`,
             `the headless runner, the same game's ${taken} keys: ${(((u + s) * 1000) / Math.max(1, taken)).toFixed(3)} ms a key (start-up included)`, '', '–', '']);
}

// ---- Restart ---------------------------------------------------------------

async function restart() {
  if (!loadState) return;
  const {state, server, tables} = loadState;
  const n = tables.length;
  await stop(server, 'SIGKILL');
  for (const t of tables) { t.hostWs.terminate(); for (const s of Object.values(t.seats)) s.ws.terminate(); }
  await sleep(500);
  const t0 = performance.now();
  const again = await startServer(state, server.port);
  // Every table back: its host's page hears that the game waits again.
  let back = 0;
  await Promise.all(tables.map(async (t) => {
    let done = false;
    await seatSocket(again, t.id, t.host, (m) => { if (!done && m.t === 'waiting') { done = true; ++back; } });
  }));
  while (back < n && performance.now() - t0 < 120000) await sleep(20);
  const seconds = (performance.now() - t0) / 1000;
  rows.push([`Restart: ${n} unfinished tables killed with SIGKILL and started again`, `${seconds.toFixed(2)} s until every one waits again`,
             `${back} of ${n} back`, '', 'under 10 s, none lost', seconds < 10 && back === n ? 'met' : 'not met']);
  await stop(again);
}

if (only.includes('latency')) await latency();
if (only.includes('memory')) await memory();
if (only.includes('load')) await load();
if (only.includes('restart')) await restart();
rmSync(work, {recursive: true, force: true});
console.log('\n| benchmark | figure | beside it | ratio | goal | |\n|---|---|---|---|---|---|');
for (const r of rows) console.log(`| ${r.join(' | ')} |`);
process.exit(0);
