// The table server played for real: vornadeli-server on a free loopback
// port with a state folder of its own, one headless chromium whose pages are
// the seats, and sockets of the ws library for what no page would send. The
// game the seats play is one the computer played alone on the headless
// backend (table-reference record); after every prompt each page's canvas is
// held against the plain game played from the table's own journal
// (table-reference replay).
//
//   node server_test.mjs --bin BUILD_DIR --source SOURCE_DIR --deps DIR --work DIR

import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import {existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {connect as netConnect, createServer} from 'node:net';
import {join, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {parseArgs} from 'node:util';

import {launchChromium, loadPuppeteer, typeCodes} from '../web/support.mjs';

const {values: opt} = parseArgs({options: {bin: {type: 'string'}, deps: {type: 'string'}, work: {type: 'string'},
                                           source: {type: 'string'}}});
const work = resolve(opt.work);
rmSync(work, {recursive: true, force: true});
mkdirSync(work, {recursive: true});
const WebSocket = createRequire(resolve(opt.deps, 'package.json'))('ws');
const bin = (name) => join(opt.bin, name);

const W = 720, H = 348, ROW = 90;
// A game of four that the computer, playing every seat, ends in 13 rounds.
const Clock = '00:40:00';
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Bytes sent on a connection of our own from a loopback address of our
// choosing (all of 127/8 is this machine); resolves with all it was answered.
const exchange = (port, bytes, from = '127.0.0.1') => new Promise((done) => {
  const s = netConnect({port, host: '127.0.0.1', localAddress: from}, () => s.write(bytes));
  let out = '';
  s.on('data', (d) => { out += d; });
  s.on('error', () => done(out));
  s.on('close', () => done(out));
});
const post = (body) => `POST /api/tables HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/json\r\n` +
  `Content-Length: ${body.length}\r\n\r\n${body}`;

// ---- The server -------------------------------------------------------------

// Starts the server on the state folder; resolves with its address once it
// says where it listens. The same port again after a restart.
async function startServer(state, port = 0, extra = [], wrapper = []) {
  const command = [...wrapper, bin('vornadeli-server')];
  const child = spawn(command[0], [...command.slice(1), '--listen', `127.0.0.1:${port}`, '--state', state, '--computer-pace', '0', '--game-clock', Clock,
                       '--keys-per-second', '1000', '--pause-speed', '50', '--quiet', ...extra],
                      {stdio: ['ignore', 'pipe', 'pipe']});
  let errors = '';
  child.stderr.on('data', (d) => { errors += d; });
  const line = await new Promise((done, fail) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) done(out.split('\n')[0]);
    });
    child.on('exit', (code) => fail(new Error(`the server ended with ${code}: ${errors}`)));
  });
  const m = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(line);
  assert.ok(m, line);
  return {child, port: Number(m[1]), url: `http://127.0.0.1:${m[1]}`, errors: () => errors,
          stop: (signal = 'SIGTERM') => new Promise((done) => {
            if (child.exitCode !== null) return done();
            child.once('exit', () => done());
            child.kill(signal);
          })};
}

async function makeTable(server, body) {
  const r = await fetch(`${server.url}/api/tables`, {method: 'POST', headers: {'Content-Type': 'application/json'},
                                                       body: JSON.stringify(body)});
  return {status: r.status, body: await r.json()};
}

// The journal of a table, and its keys: every record 0x01 KEY CRC after the
// header's check line.
function journalOf(state, id) {
  const folder = join(state, id, 'vornadeli');
  const name = readdirSync(folder).find((f) => f.endsWith('.journal'));
  return join(folder, name);
}

function reference(journal, name) {
  const out = join(work, 'ref-' + name);
  rmSync(out, {recursive: true, force: true});
  mkdirSync(out, {recursive: true});
  const r = spawnSync(bin('table-reference'), ['replay', journal, out], {encoding: 'utf8'});
  assert.equal(r.status, 0, r.stderr);
  const seat = (s) => readFileSync(join(out, `seat-${s}.prn`));
  return {live: readFileSync(join(out, 'live.bin')), turnStart: readFileSync(join(out, 'turnstart.bin')), seat,
          prompt: JSON.parse(readFileSync(join(out, 'prompt.json'), 'utf8'))};
}

// ---- Pages ----------------------------------------------------------------

let chromium, browser;

// A page at a link, with every WebSocket message it receives recorded.
async function openPage(url, label) {
  const page = await browser.newPage();
  await page.setViewport({width: 800, height: 560});
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  const received = [];
  cdp.on('Network.webSocketFrameReceived', (e) => {
    const f = e.response;
    received.push(f.opcode === 1 ? {text: f.payloadData} : {binary: Buffer.from(f.payloadData, 'base64')});
  });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(url);
  return {page, cdp, received, errors, label};
}

// How the page stands; its printout only when asked for.
const state = (p, printout = false) => p.page.evaluate((withPrintout) => {
  const r = window.vornadeliTable;
  return {role: r.role, seat: r.seat, phase: r.phase, connected: r.connected, table: r.table, waiting: r.waiting,
          invites: r.invites, closed: r.closed, notices: r.notices, reconnects: r.reconnects,
          printout: withPrintout ? Array.from(r.printout) : null};
}, printout);

async function waitFor(p, test, what, timeout = 20000) {
  if (process.env.VERBOSE) console.log(`waiting for ${p.label}: ${what}`);
  const end = Date.now() + timeout;
  for (;;) {
    const s = await state(p);
    if (test(s)) return s;
    if (Date.now() > end) throw new Error(`${p.label}: ${what} did not come: ${JSON.stringify(s).slice(0, 600)}`);
    await sleep(15);
  }
}

// The canvas read back into a page packed as the server packs it.
async function canvasOf(p) {
  const bits = await p.page.evaluate((w, h) => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const fx = c.width / w, fy = c.height / h, packed = new Uint8Array(w * h / 8);
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x)
        if (d[((y * fy) * c.width + x * fx) * 4] === 255) packed[(y * w + x) >> 3] |= 0x80 >> (x & 7);
    let text = '';
    for (let i = 0; i < packed.length; i += 8192) text += String.fromCharCode.apply(null, packed.subarray(i, i + 8192));
    return btoa(text);
  }, W, H);
  return Buffer.from(bits, 'base64');
}

function difference(a, b) {
  let n = 0, first = -1;
  for (let i = 0; i < a.length; ++i)
    if (a[i] !== b[i]) {
      if (first < 0) first = i;
      n += 8;
    }
  return n ? `pixels differ in ${n / 8} bytes, the first at row ${Math.floor(first / ROW)}` : '';
}

before(async () => {
  // Every page is a seat at the table, in a tab of its own: none is held
  // back for being in the background.
  chromium = await launchChromium(loadPuppeteer(opt.deps), undefined,
                                  ['--disable-background-timer-throttling', '--disable-renderer-backgrounding',
                                   '--disable-backgrounding-occluded-windows']);
  browser = chromium.browser;
});
after(async () => {
  if (chromium) await chromium.close();
});

// ---- A whole game ---------------------------------------------------------

describe('a whole game of three people and a computer through the server', () => {
  const folder = join(work, 'game'), stateDir = join(folder, 'state');
  let server, host, seats = {}, spectator, id, recorded;

  test('the lobby: a table made with the form, three seats taken by name, the game started', async () => {
    mkdirSync(folder, {recursive: true});
    const r = spawnSync(bin('table-reference'), ['record', Clock, '4'], {encoding: 'utf8', maxBuffer: 1 << 26});
    assert.equal(r.status, 0, r.stderr);
    recorded = JSON.parse(r.stdout);
    assert.equal(recorded.status, 0, 'the computer ends its own game');
    server = await startServer(stateDir);
    host = await openPage(server.url + '/', 'host');
    await host.page.select('#players', '4');
    await host.page.click('#computer4');
    await Promise.all([host.page.waitForNavigation(), host.page.click('#make')]);
    id = /\/t\/([a-z0-9-]+)$/.exec(new URL(host.page.url()).pathname)[1];
    assert.match(new URL(host.page.url()).hash, /^#[0-9a-f]{32}$/);
    const h = await waitFor(host, (s) => s.invites && s.role === 'host', 'the invites');
    assert.deepEqual(Object.keys(h.invites).sort(), ['1', '2', '3', 'spectator'], 'no link to the computer seat');
    for (const [seat, name] of [[1, 'åsa'], [2, 'Bo'], [3, 'Öd']]) {
      seats[seat] = await openPage(`${server.url}/t/${id}#${h.invites[seat]}`, `seat ${seat}`);
      await waitFor(seats[seat], (s) => s.role === 'seat' && s.seat === seat, 'the seat');
      await seats[seat].page.type('#name', name);
      await seats[seat].page.click('#joinbutton');
    }
    spectator = await openPage(`${server.url}/t/${id}#${h.invites.spectator}`, 'spectator');
    // A name the game cannot take is refused with the reason.
    await seats[1].page.bringToFront();
    await seats[1].page.evaluate(() => { document.getElementById('name').value = 'x€'; });
    await seats[1].page.click('#joinbutton');
    await waitFor(seats[1], (s) => s.notices.some((n) => /one to three letters/.test(n)), 'the refusal');
    await waitFor(host, (s) => s.table.seats.filter((x) => x.name).length === 3, 'three names');
    const names = (await state(host)).table.seats.map((x) => x.name);
    assert.deepEqual(names, ['åSA', 'BO', 'ÖD', ''], 'a to z as capitals, å and Ö as the game takes them');
    await host.page.bringToFront();
    await host.page.click('#start');
    await waitFor(spectator, (s) => s.phase === 'playing' && s.waiting, 'the game');
  });

  // Keys in groups: the keys of one prompt (a turn, a battle, a screen shown
  // to all) are typed together at the page of the seat the server names.
  const shared = (what) => ['homecastles', 'ledger', 'battle', 'theend'].includes(what);
  function groups() {
    const out = [];
    for (const k of recorded.keys) {
      if (['title', 'playercount', 'name'].includes(k.what)) continue;
      const last = out[out.length - 1];
      if (last && last.what === k.what && last.player === k.player && last.land === k.land) last.keys.push(k.k);
      else out.push({what: k.what, player: k.player, land: k.land, by: k.by, keys: [k.k]});
    }
    return out;
  }

  async function idle(sentAfterStart) {
    return waitFor(host, (s) => s.phase !== 'playing' ||
                                (s.waiting && s.waiting.keys === sentAfterStart && s.waiting.serial === s.table.prompt.serial),
                   'the game waiting', 30000);
  }

  // Every page against the plain game from the journal: the seat the game
  // asks sees the live page, every other seat and the spectator the page as
  // the turn began.
  async function compareAll(label) {
    const t0 = Date.now();
    const ref = reference(journalOf(stateDir, id), 'game');
    const s = await state(host);
    const turn = s.table.prompt.what === 'turn' ? s.table.prompt.player : 0;
    for (const p of [...Object.values(seats), spectator, host]) {
      // Each page hears that the game waits after the picture it is sent.
      const ps = await waitFor(p, (x) => x.waiting && s.waiting && x.waiting.serial === s.waiting.serial &&
                                         x.waiting.keys === s.waiting.keys, 'the game waiting');
      const mine = ps.role === 'seat' && ps.seat === turn;
      const expected = turn && !mine ? ref.turnStart : ref.live;
      const got = await canvasOf(p);
      const d = difference(got, expected);
      if (d) {
        // The two pictures, to look at.
        const pbm = (b) => Buffer.concat([Buffer.from(`P4\n${W} ${H}\n`), Buffer.from(b.map((x) => 255 - x))]);
        writeFileSync(join(work, `${p.label}-got.pbm`), pbm(got));
        writeFileSync(join(work, `${p.label}-expected.pbm`), pbm(Buffer.from(expected)));
      }
      assert.equal(d, '', `${label}: ${p.label} (${turn ? 'turn of seat ' + turn : s.table.prompt.what}): ${d}`);
    }
    if (process.env.TIMING) console.log('compare', Date.now() - t0);
    return ref;
  }

  test('played to THE END: every page shows what its seat must see, and every seat gets its own printout', async () => {
    const all = groups();
    let sent = 0, steps = 0, cutDone = false, takeoverDone = false, restartDone = false;
    const restartAt = Math.floor(all.length / 2), cutAt = Math.floor(all.length / 4), takeAt = Math.floor(all.length / 3);
    for (let g = 0; g < all.length; ++g) {
      const group = all[g];
      const s = await idle(sent);
      if (s.phase !== 'playing') break;
      const p = s.table.prompt;
      // The computer seat's own prompts are the server's computer's.
      // A screen shown to all that the computer went on from when it
      // played alone is a person's when the game waits for one there.
      if (group.by === 4 && !(shared(group.what) && p.what === group.what && p.land === group.land)) continue;
      assert.equal(p.what, group.what, `group ${g}: the game asks what the recorded game asked`);
      assert.equal(p.typist, 'seat', `group ${g}`);
      const page = seats[p.owner];
      assert.ok(page, `group ${g}: a person's seat is asked (${p.owner})`);
      let keys = group.keys;
      // Mid-turn: the network of this seat's page fails and comes back, and
      // the game goes on where it stood.
      if (!cutDone && g >= cutAt && p.what === 'turn' && keys.length >= 4) {
        cutDone = true;
        const half = keys.slice(0, 2);
        await typeCodes(page.page, page.cdp, half);
        sent += half.length;
        await idle(sent);
        await page.page.evaluate(() => window.vornadeliTable.dropConnection());
        await waitFor(page, (x) => x.reconnects >= 1 && x.connected, 'the page back');
        keys = keys.slice(2);
        await compareAll('after the network came back');
      }
      // Mid-turn: the seat's link opened on another page takes the seat
      // over; the old page is told and closed.
      if (!takeoverDone && g >= takeAt && p.what === 'turn' && keys.length >= 4) {
        takeoverDone = true;
        const half = keys.slice(0, 2);
        await typeCodes(page.page, page.cdp, half);
        sent += half.length;
        await idle(sent);
        const tokens = (await state(host)).invites;
        const other = await openPage(`${server.url}/t/${id}#${tokens[p.owner]}`, `seat ${p.owner} again`);
        await waitFor(other, (x) => x.connected && x.role === 'seat', 'the seat taken over');
        const old = await waitFor(page, (x) => x.closed, 'the old page closed');
        assert.equal(old.closed.code, 4001);
        assert.match(old.closed.reason, /opened on another page/);
        await page.page.close();
        seats[p.owner] = other;
        keys = keys.slice(2);
        await compareAll('after the take-over');
        await typeCodes(other.page, other.cdp, keys);
        sent += keys.length;
        await idle(sent);
        await compareAll(`group ${g}`);
        continue;
      }
      // Mid-turn: the server killed with SIGKILL and started again; every
      // page reconnects by itself and the game goes on from the same screen.
      if (!restartDone && g >= restartAt && p.what === 'turn' && keys.length >= 4) {
        restartDone = true;
        const half = keys.slice(0, 2);
        await typeCodes(page.page, page.cdp, half);
        sent += half.length;
        await idle(sent);
        const before = await compareAll('before the restart');
        await server.stop('SIGKILL');
        server = await startServer(stateDir, server.port);
        sent = 0;
        for (const q of [...Object.values(seats), spectator, host])
          await waitFor(q, (x) => x.connected && x.reconnects >= 1, `${q.label} back after the restart`);
        await idle(0);
        const back = await compareAll('after the restart');
        assert.deepEqual(back.live, before.live, 'the very screen it stood at');
        keys = keys.slice(2);
      }
      // A key from a seat the game does not ask changes nothing.
      if (steps === 5) {
        const other = seats[p.owner === 1 ? 2 : 1];
        const journal = readFileSync(journalOf(stateDir, id));
        await typeCodes(other.page, other.cdp, [0x35]);
        await waitFor(other, (x) => x.notices.some((n) => /not waiting for your key/.test(n)), 'the refusal');
        await sleep(100);
        assert.deepEqual(readFileSync(journalOf(stateDir, id)), journal, 'the journal is unchanged');
      }
      await typeCodes(page.page, page.cdp, keys);
      sent += keys.length;
      ++steps;
      await idle(sent);
      await compareAll(`group ${g} (${group.what} of ${group.player || group.land})`);
    }
    assert.ok(cutDone && takeoverDone && restartDone, 'the network cut, the take-over and the restart were tried');
    const end = await waitFor(host, (s) => s.phase === 'ended', 'the end', 30000);
    assert.equal(end.table.exit, 0);
    assert.match(end.table.text, /Tul tackar f\u00f6r denna g\u00e5ng !/);
    // The plain game from the same keys, never interrupted, ends the same.
    const ref = reference(journalOf(stateDir, id), 'end');
    assert.equal(ref.prompt.what, 'theend');
    assert.equal(ref.prompt.status, 0);
    // Each seat's printout is what the plain game printed in its turns.
    let printed = 0;
    for (const seat of [1, 2, 3]) {
      const s = await state(seats[seat], true);
      assert.deepEqual(Buffer.from(s.printout), ref.seat(seat), `seat ${seat}'s printout`);
      assert.deepEqual(readFileSync(join(stateDir, id, `seat-${seat}.prn`)), ref.seat(seat));
      printed += ref.seat(seat).length;
    }
    assert.ok(printed > 0, 'the game printed reports');
    // The finished game's journal plays again in the headless runner.
    const replay = spawnSync(bin('vornadeli-headless'), ['--journal', journalOf(stateDir, id), '--printer', '/dev/null'],
                             {encoding: 'utf8'});
    assert.equal(replay.status, 0, replay.stderr);
  });

  test('privacy: no page received another seat\'s printout or a frame of another seat\'s hidden turn', async () => {
    const pages = [...Object.values(seats), spectator, host];
    for (const p of pages) {
      const s = await state(p, true);
      let prompt = null, framesInHiddenTurn = 0, worst = 0, printed = 0;
      for (const m of p.received) {
        if (m.text) {
          const j = JSON.parse(m.text);
          const t = j.t === 'welcome' ? j.table : j.t === 'table' ? j : null;
          if (t && (!prompt || t.prompt.what !== prompt.what || t.prompt.player !== prompt.player)) {
            prompt = t.prompt;
            framesInHiddenTurn = 0;
          }
          continue;
        }
        const kind = String.fromCharCode(m.binary[0]);
        if (kind === 'R' || kind === 'r') printed += m.binary.length - 1;
        if (kind === 'F' && prompt && prompt.what === 'turn' && !(s.role === 'seat' && s.seat === prompt.player))
          worst = Math.max(worst, ++framesInHiddenTurn);
        if ((kind === 'R' || kind === 'r') && m.binary.length > 1)
          assert.equal(s.role, 'seat', `${p.label} received printer bytes`);
      }
      assert.ok(worst <= 1, `${p.label}: ${worst} frames in another seat's turn (one, the turn's start, at most)`);
      if (s.role === 'seat') assert.ok(printed >= s.printout.length, `${p.label} got its printout`);
    }
    for (const p of [...Object.values(seats), spectator, host]) assert.deepEqual(p.errors, [], `${p.label}: page errors`);
    await server.stop();
  });
});

// ---- Bad input ------------------------------------------------------------------

describe('bad input closes that connection alone, with its reason', () => {
  let server, table, tokens, playing;

  // A socket of the ws library at the table; resolves once open.
  function socket(id, headers = {}, at = server) {
    return new Promise((done, fail) => {
      const ws = new WebSocket(`ws://127.0.0.1:${at.port}/t/${id}/ws`, {headers});
      const c = {ws, texts: [], closed: null};
      ws.on('message', (d, binary) => { if (!binary) c.texts.push(JSON.parse(d)); });
      ws.on('close', (code, reason) => { c.closed = {code, reason: String(reason)}; });
      ws.on('open', () => done(c));
      ws.on('unexpected-response', (req, res) => done({...c, refused: res.statusCode}));
      ws.on('error', fail);
    });
  }
  const closed = async (c) => {
    for (let i = 0; i < 400 && !c.closed; ++i) await sleep(10);
    return c.closed;
  };

  test('a table and its seats at a server of its own', async () => {
    const stateDir = join(work, 'bad', 'state');
    server = await startServer(stateDir, 0, ['--max-message', '512', '--keys-per-second', '20', '--handshake-timeout', '1',
                                             '--idle-timeout', '2', '--max-connections-per-address', '64']);
    const made = await makeTable(server, {players: 2});
    assert.equal(made.status, 201);
    table = made.body.id;
    const host = await socket(table);
    host.ws.send(JSON.stringify({t: 'hello', token: made.body.host}));
    for (let i = 0; i < 200 && !host.texts.some((m) => m.t === 'invites'); ++i) await sleep(10);
    tokens = host.texts.find((m) => m.t === 'invites').tokens;
    playing = [];
    for (const [seat, name] of [['1', 'AB'], ['2', 'CD']]) {
      const c = await socket(table);
      c.ws.send(JSON.stringify({t: 'hello', token: tokens[seat]}));
      c.ws.send(JSON.stringify({t: 'name', name}));
      playing.push(c);
    }
    await sleep(100);
    host.ws.send(JSON.stringify({t: 'start'}));
    for (let i = 0; i < 300 && !playing[0].texts.some((m) => m.t === 'waiting'); ++i) await sleep(10);
    playing.push(host);
  });

  const Cases = [
    ['not JSON', (c) => c.ws.send('{key'), 4007, /Not a message/],
    ['an unknown message type', (c) => c.ws.send('{"t":"teleport"}'), 4007, /unknown message type/],
    ['a message too large', (c) => c.ws.send(JSON.stringify({t: 'key', k: [1], pad: 'x'.repeat(600)})), 4005, /too large/],
    ['a binary frame', (c) => c.ws.send(Buffer.from('{"t":"ping"}')), 4006, /text/],
    ['a key code out of range', (c) => c.ws.send('{"t":"key","k":[256]}'), 4007, /bad key code/],
    ['a token of the wrong length', (c) => c.ws.send('{"t":"hello","token":"abc"}'), 4007, /bad token/],
    ['a wrong token of the right length', (c) => c.ws.send(JSON.stringify({t: 'hello', token: 'ab'.repeat(16)})), 4010,
     /opens no seat/],
    ['a key before hello', (c) => c.ws.send('{"t":"key","k":[13]}'), 4002, /hello first/],
  ];
  for (const [name, act, code, reason] of Cases) {
    test(name, async () => {
      const c = await socket(table);
      act(c);
      const why = await closed(c);
      assert.ok(why, 'closed');
      assert.equal(why.code, code, JSON.stringify(why));
      assert.match(why.reason, reason);
      for (const p of playing) assert.equal(p.closed, null, 'the others go on');
    });
  }

  test('invalid UTF-8 in a text frame closes that socket with the reason', async () => {
    const c = await socket(table);
    c.ws.send(Buffer.from([0x7b, 0xff, 0xfe, 0x7d]), {binary: false});
    assert.equal((await closed(c)).code, 1007);
    for (const p of playing) assert.equal(p.closed, null);
  });

  test('a flood of keys is refused past the limit, and the seat stays', async () => {
    const seat = playing[0];
    const before = seat.texts.length;
    for (let i = 0; i < 200; ++i) seat.ws.send('{"t":"key","k":[8]}');  // Backspace: the home land stays unchanged
    await sleep(300);
    const refused = seat.texts.slice(before).filter((m) => m.t === 'refused' && /Too many keys/.test(m.why));
    assert.ok(refused.length >= 150, `${refused.length} refused`);
    assert.equal(seat.closed, null);
  });

  // The server's peak resident set (kB).
  const peak = () => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${server.child.pid}/status`, 'utf8'))[1]);

  test('a flood of messages from a page that reads nothing: the server stops reading it, its memory stays bounded', async () => {
    const before = peak();
    const floods = [];
    for (let i = 0; i < 4; ++i) {
      const c = await socket(table);
      c.ws.send(JSON.stringify({t: 'hello', token: tokens.spectator}));
      await sleep(20);
      c.ws._socket.pause();  // from here it reads nothing it is sent
      floods.push(c);
    }
    // Every key of a spectator is refused with a reason: 4 x 200,000 keys,
    // 15 MiB in, 55 MiB of answers, well past what the sockets' buffers take.
    // This client yields now and then, so that the seats' sockets still
    // answer the server's pings.
    const key = '{"t":"key","k":[8]}';
    for (let n = 0; n < 200000; n += 1000) {
      for (const c of floods) for (let i = 0; i < 1000; ++i) c.ws.send(key);
      await sleep(0);
    }
    await sleep(1000);
    const grown = peak() - before;
    assert.ok(grown < 16 * 1024, `the server grew by ${grown} kB`);
    for (const c of floods) c.ws.terminate();
    for (const p of playing) assert.equal(p.closed, null, JSON.stringify(p.closed));
  });

  test('a huge message is refused from its frame\'s header, before it is read', async () => {
    const before = peak();
    const c = await socket(table);
    c.ws.send('"' + 'x'.repeat(32 << 20) + '"');
    const why = await closed(c);
    // Told so (1009), or cut off while it was still sending (1006).
    assert.ok(why && [1006, 1009].includes(why.code), JSON.stringify(why));
    assert.ok(peak() - before < 8 * 1024, `the server grew by ${peak() - before} kB`);
    for (const p of playing) assert.equal(p.closed, null);
  });

  test('a page gone without a word (no pong) is let go in the idle time', async () => {
    const c = await socket(table);
    c.ws.send(JSON.stringify({t: 'hello', token: tokens.spectator}));
    await sleep(50);
    c.ws._socket.pause();  // no pong from here, as from a machine that went away
    await sleep(3500);
    c.ws._socket.resume();
    const why = await closed(c);
    assert.ok(why, 'let go');
    assert.notEqual(why.code, 1000);
  });

  test('a slow request, a silent connection and a socket without hello are let go in the handshake time', async () => {
    const raw = (slow) => new Promise((done) => {
      const t0 = Date.now();
      const s = netConnect(server.port, '127.0.0.1', () => {
        if (!slow) return;
        const request = 'GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ' + 'a'.repeat(50);
        let i = 0;
        const drip = setInterval(() => { if (i < request.length && !s.destroyed) s.write(request[i++]); else clearInterval(drip); }, 100);
        s.on('close', () => clearInterval(drip));
      });
      s.on('error', () => {});
      s.on('data', () => {});
      s.on('close', () => done(Date.now() - t0));
    });
    const [slowMs, silentMs] = await Promise.all([raw(true), raw(false)]);
    assert.ok(slowMs < 4000, `the slow request lasted ${slowMs} ms`);
    assert.ok(silentMs < 4000, `the silent connection lasted ${silentMs} ms`);
    const c = await socket(table);
    const why = await closed(c);
    assert.equal(why && why.code, 4008);
  });

  test('a thousand connections from one address: those past the limit are told why, memory stays bounded', async () => {
    const before = peak();
    const answers = await Promise.all(Array.from({length: 1000}, () => new Promise((done) => {
      const s = netConnect(server.port, '127.0.0.1');
      let out = '';
      s.on('data', (d) => { out += d; });
      s.on('error', () => done(out));
      s.on('close', () => done(out));
    })));
    const refused = answers.filter((a) => /^HTTP\/1\.1 503/.test(a) && /Too many connections/.test(a)).length;
    assert.ok(refused >= 1000 - 64 - playing.length, `${refused} refused`);
    assert.ok(peak() - before < 32 * 1024, `the server grew by ${peak() - before} kB`);
    for (const p of playing) assert.equal(p.closed, null);
  });

  test('a token of another table, an unknown table and a socket of a foreign origin are refused', async () => {
    const other = await makeTable(server, {players: 3});
    const c = await socket(table);
    c.ws.send(JSON.stringify({t: 'hello', token: other.body.host}));
    assert.equal((await closed(c)).code, 4010);
    const unknown = await socket('a-0000000000000000');
    unknown.ws.send(JSON.stringify({t: 'hello', token: tokens['1']}));
    assert.match((await closed(unknown)).reason, /no such table/);
    const foreign = await socket(table, {Origin: 'https://elsewhere.example'});
    assert.equal(foreign.refused, 403);
  });

  test('a key for a table that ended closes that connection with the reason', async () => {
    // The first seat ends the game with the quit key of the order menu:
    // both home lands, the castles, the ledger, then '6'.
    const [one, two] = playing;
    const send = (c, s) => c.ws.send(JSON.stringify({t: 'key', k: Array.from(s, (ch) => ch.charCodeAt(0))}));
    send(one, '7\r');
    await sleep(150);
    send(two, '20\r');
    await sleep(150);
    send(one, ' ');
    await sleep(150);
    send(one, ' ');
    await sleep(150);
    send(one, '6');
    for (let i = 0; i < 300 && !one.texts.some((m) => m.t === 'table' && m.phase === 'ended'); ++i) await sleep(10);
    assert.ok(one.texts.some((m) => m.t === 'table' && m.phase === 'ended' && /quit key/.test(m.message)));
    send(two, ' ');
    const why = await closed(two);
    assert.equal(why.code, 4003);
    assert.match(why.reason, /has ended/);
    assert.equal(one.closed, null);
  });

  test('the host hands an absent seat to the computer, which plays it, and takes it back', async () => {
    const made = await makeTable(server, {players: 2});
    const host = await socket(made.body.id);
    host.ws.send(JSON.stringify({t: 'hello', token: made.body.host}));
    for (let i = 0; i < 200 && !host.texts.some((m) => m.t === 'invites'); ++i) await sleep(10);
    const invites = host.texts.find((m) => m.t === 'invites').tokens;
    const seats = [];
    for (const s of ['1', '2']) {
      const c = await socket(made.body.id);
      c.ws.send(JSON.stringify({t: 'hello', token: invites[s]}));
      c.ws.send(JSON.stringify({t: 'name', name: 'S' + s}));
      seats.push(c);
    }
    await sleep(100);
    host.ws.send(JSON.stringify({t: 'start'}));
    const prompt = () => [...host.texts].reverse().find((m) => m.t === 'table' || m.t === 'welcome');
    const until = async (test) => {
      for (let i = 0; i < 500; ++i) {
        const p = prompt();
        if (p && test((p.table || p).prompt, p.table || p)) return;
        await sleep(10);
      }
      assert.fail(`not reached: ${JSON.stringify(prompt())}`);
    };
    await until((p) => p.what === 'homeland' && p.owner === 1);
    seats[0].ws.send(JSON.stringify({t: 'key', k: [49, 48, 13]}));
    await until((p) => p.what === 'homeland' && p.owner === 2);
    // Seat 2 is away: the computer plays it from here, its home land first.
    seats[1].ws.close();
    host.ws.send(JSON.stringify({t: 'standin', seat: 2, on: true}));
    await until((p, t) => t.seats[1].standIn && p.what === 'homecastles');
    host.ws.send(JSON.stringify({t: 'standin', seat: 2, on: false}));
    await until((p, t) => !t.seats[1].standIn);
    // The first seat goes on at the screens shown to all; the second
    // seat's turn waits for its person again.
    seats[0].ws.send(JSON.stringify({t: 'key', k: [32]}));
    await until((p) => p.what === 'ledger');
    seats[0].ws.send(JSON.stringify({t: 'key', k: [32]}));
    await until((p) => p.what === 'turn' && p.owner === 1);
    seats[0].ws.send(JSON.stringify({t: 'key', k: [53]}));
    await until((p) => p.what === 'turn' && p.owner === 2 && p.typist === 'seat');
  });

  test('a game that crashes ends its own table with a message and its journal kept; the others go on', async () => {
    const made = await makeTable(server, {players: 2});
    const host = await socket(made.body.id);
    host.ws.send(JSON.stringify({t: 'hello', token: made.body.host}));
    for (let i = 0; i < 200 && !host.texts.some((m) => m.t === 'invites'); ++i) await sleep(10);
    const invites = host.texts.find((m) => m.t === 'invites').tokens;
    for (const s of ['1', '2']) {
      const c = await socket(made.body.id);
      c.ws.send(JSON.stringify({t: 'hello', token: invites[s]}));
      c.ws.send(JSON.stringify({t: 'name', name: 'C' + s}));
    }
    await sleep(100);
    const before = readFileSync(`/proc/${server.child.pid}/task/${server.child.pid}/children`, 'utf8').trim().split(/\s+/);
    host.ws.send(JSON.stringify({t: 'start'}));
    for (let i = 0; i < 300 && !host.texts.some((m) => m.t === 'waiting'); ++i) await sleep(10);
    const after = readFileSync(`/proc/${server.child.pid}/task/${server.child.pid}/children`, 'utf8').trim().split(/\s+/);
    const game = after.find((p) => !before.includes(p));
    assert.ok(game, 'the table\'s game');
    const openBefore = playing.filter((p) => p.closed === null);
    process.kill(Number(game), 'SIGSEGV');
    for (let i = 0; i < 300 && !host.texts.some((m) => m.t === 'table' && m.phase === 'failed'); ++i) await sleep(10);
    const failed = host.texts.find((m) => m.t === 'table' && m.phase === 'failed');
    assert.ok(failed, 'the table ended');
    assert.match(failed.message, /stopped unexpectedly.*journal is kept/);
    assert.ok(readdirSync(join(work, 'bad', 'state', made.body.id, 'vornadeli')).some((f) => f.endsWith('.journal')));
    for (const p of openBefore) assert.equal(p.closed, null, 'the other table\'s sockets stay');
    assert.equal(server.child.exitCode, null, 'the server goes on');
  });

  test('keys typed ahead of a game that is busy are all taken, in order, none lost', async () => {
    // A server of its own, whose seats may type a thousand messages a second.
    const own = await startServer(join(work, 'ahead'));
    try {
      const made = await makeTable(own, {players: 2});
      const host = await socket(made.body.id, {}, own);
      host.ws.send(JSON.stringify({t: 'hello', token: made.body.host}));
      for (let i = 0; i < 200 && !host.texts.some((m) => m.t === 'invites'); ++i) await sleep(10);
      const invites = host.texts.find((m) => m.t === 'invites').tokens;
      const seats = {};
      for (const s of ['1', '2']) {
        seats[s] = await socket(made.body.id, {}, own);
        seats[s].ws.send(JSON.stringify({t: 'hello', token: invites[s]}));
        seats[s].ws.send(JSON.stringify({t: 'name', name: 'K' + s}));
      }
      await sleep(100);
      host.ws.send(JSON.stringify({t: 'start'}));
      for (let i = 0; i < 300 && !host.texts.some((m) => m.t === 'waiting'); ++i) await sleep(10);
      const game = Number(readFileSync(`/proc/${own.child.pid}/task/${own.child.pid}/children`, 'utf8').trim());
      assert.ok(game, 'the table\'s game');
      const asked = host.texts.filter((m) => m.t === 'table' && m.prompt).pop().prompt;
      assert.equal(asked.what, 'homeland');
      // The game stopped while a seat types far more than its socket holds:
      // the server keeps what does not fit until the game can take it.
      const typed = 1000;
      process.kill(game, 'SIGSTOP');
      try {
        for (let i = 0; i < typed / 8; ++i) seats[asked.owner].ws.send('{"t":"key","k":[8,8,8,8,8,8,8,8]}');  // Backspace
        await sleep(300);
      } finally {
        process.kill(game, 'SIGCONT');
      }
      const taken = () => host.texts.filter((m) => m.t === 'waiting').pop();
      for (let i = 0; i < 1000 && taken().keys < typed; ++i) await sleep(10);
      assert.equal(taken().keys, typed, `every key typed reached the game: ${JSON.stringify(taken())}`);
      assert.ok(!seats[asked.owner].texts.some((m) => m.t === 'refused'), 'none was refused');
    } finally {
      await own.stop();
    }
  });

  test('page requests outside the page are not found, the page is served with its policy', async () => {
    for (const path of ['/page/../table.json', '/page/%2e%2e/table.json', '/page/..%2ftable.json', '/../etc/passwd',
                        '/page/', '/t/../../x'])
      assert.equal((await fetch(server.url + path)).status, 404, path);
    // A raw request line that fetch would tidy up.
    const raw = await new Promise((done) => {
      const s = netConnect(server.port, '127.0.0.1', () => s.write('GET /page/../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n'));
      let out = '';
      s.on('data', (d) => { out += d; s.end(); });
      s.on('close', () => done(out));
    });
    assert.match(raw, /^HTTP\/1\.1 404/);
    const page = await fetch(server.url + '/');
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-security-policy'), /default-src 'none'; script-src 'self'/);
    await server.stop();
    assert.doesNotMatch(server.errors(), /[0-9a-f]{32}/, 'no token in the server\'s log');
  });
});

// ---- Out of descriptors --------------------------------------------------------

describe('a server out of descriptors', () => {
  test('waits for them without spinning, and takes connections again once they are free', async () => {
    // 40 descriptors: a few connections past what is left of them wait.
    const server = await startServer(join(work, 'descriptors'), 0, ['--handshake-timeout', '30'], ['prlimit', '--nofile=40:40']);
    const cpu = () => readFileSync(`/proc/${server.child.pid}/stat`, 'utf8').split(') ')[1].split(' ').slice(11, 13)
      .reduce((a, t) => a + Number(t), 0);
    const held = await Promise.all(Array.from({length: 60}, () => new Promise((done) => {
      const c = netConnect(server.port, '127.0.0.1', () => done(c));
      c.on('error', () => {});
    })));
    try {
      await sleep(200);
      const before = cpu();
      await sleep(1000);
      const ticks = cpu() - before;  // hundredths of a second
      assert.ok(ticks < 20, `the server used ${ticks} ticks of 100 in a second while out of descriptors`);
      assert.match(server.errors(), /cannot take a connection: Too many open files/);
      for (const c of held) c.destroy();
      const r = await fetch(server.url + '/healthz', {signal: AbortSignal.timeout(5000)});
      assert.equal(r.status, 200);
    } finally {
      for (const c of held) c.destroy();
      await server.stop('SIGKILL');
    }
  });
});

// ---- A trusted proxy ------------------------------------------------------------

describe('the client a trusted proxy names is the one its limits count', () => {
  test('a PROXY header is taken from the trusted address only; its connections without one are refused', async () => {
    // One table an address: who is counted shows in whose second table is refused.
    const server = await startServer(join(work, 'trusted'), 0, ['--trusted-proxy', '127.0.0.2', '--max-tables-per-address', '1']);
    const made = /^HTTP\/1\.1 201/, full = /^HTTP\/1\.1 400[^]*as many unfinished tables/;
    const v1 = (client) => `PROXY TCP4 ${client} 127.0.0.1 40000 8080\r\n`;
    // Version 2: the signature, PROXY over TCP/IPv4, 12 bytes of addresses and ports.
    const v2 = (client) => Buffer.concat([Buffer.from('0d0a0d0a000d0a515549540a2111000c', 'hex'),
                                          Buffer.from([...client.split('.').map(Number), 127, 0, 0, 1, 0x9c, 0x40, 0x1f, 0x90])]);
    const body = post('{"players":2}');
    const Cases = [
      ['a first table of the client the proxy names', '127.0.0.2', v1('198.51.100.7') + body, made],
      ['a second of the same client', '127.0.0.2', v1('198.51.100.7') + body, full],
      ['the same client named in version 2', '127.0.0.2', Buffer.concat([v2('198.51.100.7'), Buffer.from(body)]), full],
      ['another client of the proxy', '127.0.0.2', Buffer.concat([v2('198.51.100.8'), Buffer.from(body)]), made],
      ['the proxy\'s connection without a header', '127.0.0.2', body, /^HTTP\/1\.1 400[^]*begins with a PROXY header/],
      ['a header that names no address', '127.0.0.2', 'PROXY TCP4 198.51.100 127.0.0.1 1 2\r\n' + body,
       /^HTTP\/1\.1 400[^]*begins with a PROXY header/],
      // From anyone else the header is no header: a client naming a fresh
      // address to get past its limit is not heard.
      ['a header from an address that is no trusted proxy', '127.0.0.1', v1('198.51.100.9') + body,
       /^HTTP\/1\.1 400[^]*Not an HTTP request/],
      ['that address\'s own first table', '127.0.0.1', body, made],
      ['and its second, whatever its header says', '127.0.0.1', v1('198.51.100.10') + body, /^HTTP\/1\.1 400/],
    ];
    for (const [name, from, bytes, answer] of Cases) assert.match(await exchange(server.port, bytes, from), answer, name);
    assert.match(await exchange(server.port, post('{"players":2}')), full, 'the untrusted address counted as itself');
    await server.stop();
  });
});

// ---- Two servers behind HAProxy ------------------------------------------------

describe('two servers behind HAProxy', () => {
  const folder = join(work, 'haproxy');
  let proxy, servers = {}, proxyPort, tables = [];
  // The proxy names each client in a PROXY header; each server's limits of
  // an address, small here, count the client.
  const Limits = {connections: 12, tables: 1};
  const extra = (name) => ['--server-id', name, '--trusted-proxy', '127.0.0.1', '--max-connections-per-address',
                           String(Limits.connections), '--max-tables-per-address', String(Limits.tables)];

  // A free loopback port, as the system gives one.
  const freePort = () => new Promise((done) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => done(p)); });
  });

  // A client of our own at every seat of a table, through the proxy: the
  // table's state, the pictures it is sent, and whether any socket closed.
  async function clientTable(id, host, players) {
    const t = {id, prompt: null, waiting: null, picture: Buffer.alloc(ROW * H), closes: 0, sockets: {}, ended: null};
    const open = (token, seat) => new Promise((done) => {
      const ws = new WebSocket(`ws://127.0.0.1:${proxyPort}/t/${id}/ws`);
      ws.on('open', () => { ws.send(JSON.stringify({t: 'hello', token})); done(ws); });
      ws.on('close', () => { ++t.closes; });
      ws.on('error', () => {});
      ws.on('message', (d, binary) => {
        if (binary) {
          if (seat === 0 && d[0] === 0x46)
            for (let at = 1; at + 2 + ROW <= d.length; at += 2 + ROW) d.copy(t.picture, (d[at] | d[at + 1] << 8) * ROW, at + 2, at + 2 + ROW);
          return;
        }
        const m = JSON.parse(d);
        if (seat !== 0) return;
        if (m.t === 'invites') t.invites = m.tokens;
        if (m.t === 'table' || m.t === 'welcome') {
          const table = m.t === 'welcome' ? m.table : m;
          t.prompt = table.prompt;
          if (table.phase === 'ended') t.ended = table;
        }
        if (m.t === 'waiting') t.waiting = m;
      });
    });
    t.reopen = async () => {
      t.sockets[0] = await open(host, 0);
      for (let s = 1; s <= players; ++s) t.sockets[s] = await open(t.invites[s], s);
    };
    t.sockets[0] = await open(host, 0);
    while (!t.invites) await sleep(5);
    for (let s = 1; s <= players; ++s) {
      t.sockets[s] = await open(t.invites[s], s);
      t.sockets[s].send(JSON.stringify({t: 'name', name: 'P' + s}));
    }
    await sleep(100);
    t.sockets[0].send(JSON.stringify({t: 'start'}));
    return t;
  }

  test('a table on each server; one server killed mid-game and started again; both games end as the plain game', async () => {
    mkdirSync(folder, {recursive: true});
    const r = spawnSync(bin('table-reference'), ['record', Clock, '4'], {encoding: 'utf8', maxBuffer: 1 << 26});
    const keys = JSON.parse(r.stdout).keys.filter((k) => !['title', 'playercount', 'name'].includes(k.what));
    proxyPort = await freePort();
    const ports = {s1: await freePort(), s2: await freePort()};
    for (const name of ['s1', 's2']) servers[name] = await startServer(join(folder, name), ports[name], extra(name));
    // The shipped configuration, on this test's ports.
    let cfg = readFileSync(join(opt.source, 'data', 'haproxy.cfg'), 'utf8')
      .replace(/bind 127\.0\.0\.1:\d+/, `bind 127.0.0.1:${proxyPort}`)
      .replace(/(server s1 127\.0\.0\.1:)\d+/, `$1${ports.s1}`).replace(/(server s2 127\.0\.0\.1:)\d+/, `$1${ports.s2}`);
    writeFileSync(join(folder, 'haproxy.cfg'), cfg);
    proxy = spawn('haproxy', ['-db', '-f', join(folder, 'haproxy.cfg')], {stdio: ['ignore', 'ignore', 'pipe']});
    let proxyErrors = '';
    proxy.stderr.on('data', (d) => { proxyErrors += d; });
    for (let i = 0; i < 200; ++i) {
      try { if ((await fetch(`http://127.0.0.1:${proxyPort}/healthz`)).ok) break; } catch (e) { /* not yet */ }
      await sleep(25);
    }
    // Two tables made through the proxy land on the two servers.
    const made = [];
    for (let i = 0; i < 2; ++i) {
      const res = await fetch(`http://127.0.0.1:${proxyPort}/api/tables`, {method: 'POST',
        headers: {'Content-Type': 'application/json'}, body: JSON.stringify({players: 4})});
      assert.equal(res.status, 201, proxyErrors);
      made.push(await res.json());
    }
    assert.deepEqual(made.map((m) => m.id.split('-')[0]).sort(), ['s1', 's2'], 'one table a server');
    for (const m of made) tables.push(await clientTable(m.id, m.host, 4));
    const byServer = (name) => tables.find((t) => t.id.startsWith(name + '-'));
    // Both games played a prompt at a time, side by side.
    const sent = new Map(tables.map((t) => [t, 0]));
    const next = new Map(tables.map((t) => [t, 0]));
    let killedAt = -1, step = 0;
    const live = () => tables.filter((t) => !t.ended);
    while (live().length) {
      for (const t of live()) {
        for (let i = 0; i < 3000 && !(t.ended || (t.waiting && t.waiting.keys === sent.get(t) &&
                                                   t.waiting.serial === t.prompt.serial)); ++i) await sleep(5);
        if (t.ended) continue;
        assert.ok(t.waiting && t.waiting.keys === sent.get(t), `${t.id} waits with every key sent taken (${sent.get(t)} sent; ${JSON.stringify(t.waiting)})`);
        let g = next.get(t);
        const group = [];
        const first = keys[g];
        while (g < keys.length && keys[g].what === first.what && keys[g].player === first.player && keys[g].land === first.land)
          group.push(keys[g++].k);
        next.set(t, g);
        assert.equal(t.prompt.what, first.what, `${t.id}: the prompt of the plain game`);
        t.sockets[t.prompt.owner].send(JSON.stringify({t: 'key', k: group.slice(0, 8)}));
        for (let at = 8; at < group.length; at += 8) t.sockets[t.prompt.owner].send(JSON.stringify({t: 'key', k: group.slice(at, at + 8)}));
        sent.set(t, sent.get(t) + group.length);
      }
      // Half way, server s1 dies and comes back from its state folder.
      if (++step === 120) {
        const victim = byServer('s1'), other = byServer('s2');
        for (let i = 0; i < 3000 && !(victim.waiting && victim.waiting.keys === sent.get(victim)); ++i) await sleep(5);
        const closesBefore = other.closes;
        await servers.s1.stop('SIGKILL');
        for (let i = 0; i < 400 && victim.closes < 5; ++i) await sleep(5);
        servers.s1 = await startServer(join(folder, 's1'), ports.s1, extra('s1'));
        for (let i = 0; i < 400; ++i) {
          try { if ((await fetch(`http://127.0.0.1:${proxyPort}/t/${victim.id}`)).ok) break; } catch (e) { /* not yet */ }
          await sleep(25);
        }
        victim.waiting = null;
        await victim.reopen();
        sent.set(victim, 0);
        killedAt = step;
        assert.equal(other.closes, closesBefore, 'the other server\'s table never noticed');
      }
    }
    assert.ok(killedAt > 0, 'a server was killed mid-game');
    for (const t of tables) {
      assert.equal(t.ended.exit, 0, `${t.id} reached THE END`);
      const server = t.id.split('-')[0];
      const ref = reference(journalOf(join(folder, server), t.id), 'haproxy-' + server);
      assert.equal(ref.prompt.what, 'theend');
      assert.equal(difference(t.picture, ref.live), '', `${t.id}: its last picture is the plain game's`);
    }
    assert.equal(byServer('s2').closes, 0, 'the table of the server that lived never lost a socket');
  });

  test('through the proxy, a client over its limits is refused with the reason, and another client is not', async () => {
    const id = tables.find((t) => t.id.startsWith('s2-')).id;
    const socket = (from) => new Promise((done) => {
      const ws = new WebSocket(`ws://127.0.0.1:${proxyPort}/t/${id}/ws`, {localAddress: from});
      ws.on('open', () => done({ws}));
      ws.on('unexpected-response', (req, res) => {
        let body = '';
        res.on('data', (d) => { body += d; });
        res.on('end', () => done({refused: res.statusCode, body}));
      });
      ws.on('error', (e) => done({error: String(e)}));
    });
    const open = [];
    for (let i = 0; i < Limits.connections; ++i) open.push(await socket('127.0.0.2'));
    assert.ok(open.every((c) => c.ws), JSON.stringify(open.filter((c) => !c.ws)));
    const over = await socket('127.0.0.2');
    assert.equal(over.refused, 503, JSON.stringify(over));
    assert.match(over.body, /Too many connections from your address/);
    const other = await socket('127.0.0.3');
    assert.ok(other.ws, JSON.stringify(other));
    for (const c of [...open, other]) c.ws.close();
    // Tables: one a client on each server, so of three a client makes
    // through the proxy one is refused; another client still makes one.
    const make = (from) => exchange(proxyPort, post('{"players":2}'), from);
    const answers = [await make('127.0.0.2'), await make('127.0.0.2'), await make('127.0.0.2')];
    assert.equal(answers.filter((a) => /^HTTP\/1\.1 201/.test(a)).length, 2, answers.join('\n'));
    assert.match(answers.find((a) => !/^HTTP\/1\.1 201/.test(a)), /^HTTP\/1\.1 400[^]*as many unfinished tables/);
    assert.match(await make('127.0.0.3'), /^HTTP\/1\.1 201/);
  });

  after(async () => {
    if (proxy && proxy.exitCode === null) proxy.kill();
    for (const s of Object.values(servers)) await s.stop();
  });
});
