// The browser build in Debian's chromium, headless, driven through its
// DevTools protocol: the page served by a server of the test's own, keys typed
// as real key events, and after every step the canvas held against the page
// the headless runner shows for the same keys and start time.
//
//   node web_test.mjs --web DIR --headless FILE --deps DIR --work DIR

import assert from 'node:assert/strict';
import {copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {parseArgs} from 'node:util';

import {decodeCp437, launchChromium, loadPuppeteer, pageDifference, readCanvas, runHeadless, serveFolder,
        typeCodes, waitForGame, writePbm} from './support.mjs';

const {values: opt} = parseArgs({options: {web: {type: 'string'}, headless: {type: 'string'},
                                           deps: {type: 'string'}, work: {type: 'string'}}});
const work = opt.work;
rmSync(work, {recursive: true, force: true});
mkdirSync(work, {recursive: true});

const Time = '17:05:30';
const Farewell = '           Tul tackar för denna gång !\n           ***************************\n\n\n';

// The keys of a whole game of two players, step by step, with the page each
// step leaves on view: ANN (home 19) and ÅSA (home 10).
const code = (s) => Array.from(s, (c) => c.charCodeAt(0));
const Right = [0, 77];
const Steps = [
  ['the title ended: how many players', ' ', 1],
  ['two players: the first name', '2', 1],
  ['ANX typed', 'anx', 1],
  ['Backspace', '\b', 1],
  ['ANN', 'n', 1],
  ['ANN\'s home land asked', '\r', 0],
  ['a cursor key typed as a land', Right, 0],
  ['refused with the bell', '\r', 0],
  ['mended with two Backspaces', '\b\b', 0],
  ['land 19 typed', '19', 0],
  ['the second name asked', '\r', 1],
  ['Å typed with the Swedish key', [0x8f], 1],
  ['ÅSA', 'sa', 1],
  ['ÅSA\'s home land asked', '\r', 0],
  ['land 10 typed', '10', 0],
  ['the home castles', '\r', 0],
  ['the first ledger', ' ', 1],
  ['ANN\'s order menu', ' ', 0],
  ['recruit: which castle', '1', 0],
  ['recruit at 19', '19\r', 0],
  ['six soldiers bought', '6\r', 0],
  ['the report menu', '2', 0],
  ['the land report printed', '1', 0],
  ['back, and ANN\'s turn ends', '35', 0],
  ['ÅSA: an attack begun', '4', 0],
  ['the attack left with Esc', '\x1b', 0],
  ['an attack from 10', '410\r', 0],
  ['against land 11', '11\r', 0],
  ['with two soldiers', '2\r', 0],
  ['the attack ended with 0', '0', 0],
  ['the battle at land 11', ' ', 1],
  ['the second ledger', ' ', 0],
  ['ANN attacks from 19', '419\r', 0],
  ['against ÅSA\'s castle at 10', '10\r', 0],
  ['with all sixteen', '16\r', 0],
  ['the attack ended with 0; ÅSA\'s report menu', '02', 0],
  ['ÅSA\'s land report printed, and back', '13', 0],
  ['a move from 10', '310\r', 0],
  ['to land 11', '11\r', 0],
  ['all eight moved', '8\r', 0],
  ['ÅSA\'s turn ends', 'n', 0],
  ['the battle at the castle', ' ', 0],
  ['THE END', 'q', null],
].map(([what, keys, page]) => ({what, codes: typeof keys === 'string' ? code(keys) : keys, page}));

// CRC-32, as the journal's header check line has it.
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}

let puppeteer, chromium, server;

before(async () => {
  puppeteer = loadPuppeteer(opt.deps);
  chromium = await launchChromium(puppeteer);
  server = await serveFolder(opt.web);
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) await server.close();
});

// A tab in a browser whose languages are those given: a Swedish one unless
// told, as the game's own texts are Swedish.
async function newTab(context, languages = ['sv-SE', 'sv']) {
  const page = await context.newPage();
  await page.evaluateOnNewDocument((list) => {
    Object.defineProperty(Navigator.prototype, 'languages', {get: () => list});
    Object.defineProperty(Navigator.prototype, 'language', {get: () => list[0]});
  }, languages);
  return page;
}

// A page of its own profile (fresh storage), whose downloads go to a folder.
async function openPage(name, languages = undefined) {
  const downloads = join(work, name + '-downloads');
  mkdirSync(downloads, {recursive: true});
  const context = await chromium.browser.createBrowserContext(
    {downloadBehavior: {policy: 'allow', downloadPath: downloads}});
  const page = await newTab(context, languages);
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  return {context, page, downloads, problems, cdp: await page.createCDPSession()};
}

function expectPage(shown, expected, what) {
  const difference = pageDifference(shown.pixels, expected);
  if (difference) {
    const stem = join(work, what.replace(/[^A-Za-z0-9]+/g, '-'));
    writePbm(stem + '-browser.pbm', shown.pixels);
    writePbm(stem + '-headless.pbm', expected);
  }
  assert.equal(difference, '', `the canvas ${what}`);
  assert.equal(shown.uneven, 0, `every pixel an even block ${what}`);
}

async function download(p) {
  for (const f of readdirSync(p.downloads)) rmSync(join(p.downloads, f));
  await p.page.click('#download');
  const file = join(p.downloads, 'LPT1.TXT');
  for (let i = 0; i < 1500 && !(existsSync(file) && readdirSync(p.downloads).length === 1); ++i)
    await new Promise((done) => setTimeout(done, 20));
  return readFileSync(file);
}

// Types the steps from..to - 1 after the keys played so far, and holds the
// canvas, the page shown and the printer file after each against the
// headless runner's for the same keys (in the language given); gives the
// keys played and the printer file's size after its first report.
async function playSteps(p, from, to, played, language = null) {
  let codes = [...played];
  let firstReportBytes = null;
  const takenBefore = await p.page.evaluate(() => window.vornadeli.keysTaken) - played.length;
  for (let i = from; i < to; ++i) {
    const step = Steps[i];
    codes = codes.concat(step.codes);
    await typeCodes(p.page, p.cdp, step.codes);
    await waitForGame(p.page, takenBefore + codes.length);
    const expected = runHeadless(opt.headless, work, `step${i + 1}`, codes, Time, language);
    if (step.page === null) {
      assert.equal(expected.status, 0);
      break;
    }
    assert.equal(expected.status, 90, `the headless run stops for keys after step ${i + 1}`);
    const state = await p.page.evaluate(() => ({...window.vornadeli, latencies: null}));
    assert.equal(state.finished, false, `the game goes on after step ${i + 1}, ${step.what}`);
    assert.equal(state.visiblePage, step.page, `the page shown after step ${i + 1}, ${step.what}`);
    expectPage(await readCanvas(p.page), expected.pages[step.page], `after step ${i + 1}, ${step.what}`);
    assert.equal(state.printerBytes, expected.printed.length, `the printer file after step ${i + 1}`);
    if (firstReportBytes === null && expected.printed.length > 0) firstReportBytes = expected.printed.length;
  }
  return {codes, firstReportBytes};
}

// The page's language and the words of its bar.
const pageWords = (p) => p.page.evaluate(() => ({
  lang: document.documentElement.lang,
  bar: [...document.querySelectorAll('#bar button, #printerstatus')].map((e) => e.textContent)}));

// The farewell on the text screen with the exit code, the picture gone, as
// the headless run of the same keys ends.
async function expectFarewell(p, whole) {
  const end = await p.page.evaluate(() => ({finished: window.vornadeli.finished, code: window.vornadeli.exitCode,
                                            text: document.getElementById('text').textContent,
                                            exit: document.getElementById('exitcode').textContent,
                                            pictureHidden: document.getElementById('game').hidden,
                                            kept: !document.getElementById('kept').hidden}));
  assert.equal(end.finished, true);
  assert.equal(end.code, whole.status);
  assert.equal(end.text, Farewell);
  assert.equal(end.exit, 'Slutkod 0');
  assert.equal(end.pictureHidden, true);
  assert.equal(end.kept, false, 'a game played to its end is not said to be kept');
}

describe('the game in a web page', () => {
  test('plays two players from the title to the farewell as the headless runner does', async (t) => {
    const address = `${server.url}?time=${Time}`;
    const title = runHeadless(opt.headless, work, 'title', [], Time);
    assert.equal(title.status, 90);

    // The title's clock turns every second; it is compared while it still
    // shows the second the game started in, and the first key must end it
    // within that second (a machine too slow for that gets another try).
    let p;
    for (let attempt = 1; ; ++attempt) {
      p = await openPage('game' + attempt);
      await p.page.goto(address);
      await waitForGame(p.page, 0);
      const shown = await readCanvas(p.page);
      await typeCodes(p.page, p.cdp, Steps[0].codes);
      await waitForGame(p.page, 1);
      const late = await p.page.evaluate(() => window.vornadeli.lastKeyAt - window.vornadeli.startedAt);
      if (late < 900 || attempt === 3) {
        assert.ok(late < 900, `the title ended ${late} ms after the start, too late for its clock to match`);
        assert.equal(shown.fx, 2);
        assert.equal(shown.fy, 3);
        expectPage(shown, title.pages[1], 'of the title');
        break;
      }
      t.diagnostic(`the title ended ${late} ms after the start; trying again`);
      await p.context.close();
    }

    const {codes, firstReportBytes} = await playSteps(p, 1, Steps.length, Steps[0].codes);
    const whole = runHeadless(opt.headless, work, 'whole', codes, Time);
    assert.equal(whole.text, '\x07' + Farewell);  // the bell of the refused land, then the farewell
    await expectFarewell(p, whole);

    // The printer file offered for download is the headless one, byte for
    // byte; the print view holds the latest report, which the screen never
    // shows, and only while the print dialog is open.
    assert.ok(firstReportBytes > 0 && whole.printed.length > firstReportBytes);
    assert.deepEqual(await download(p), whole.printed);
    assert.deepEqual(await pageWords(p), {lang: 'sv', bar: ['Helskärm', 'Ladda ner skrivarfilen',
      'Skriv ut senaste rapporten', 'Töm skrivarfilen', `Skrivarfilen: 2 rapporter, ${whole.printed.length} byte`]});
    await p.page.evaluate(() => {
      window.print = () => {
        const view = document.getElementById('print');
        window.printed = {text: view.textContent, display: getComputedStyle(view).display};
      };
    });
    await p.page.click('#printlatest');
    const printed = await p.page.evaluate(() => ({...window.printed,
                                                  left: document.getElementById('print').textContent}));
    assert.equal(printed.text, decodeCp437(whole.printed.subarray(firstReportBytes)).replace(/\r\n/g, '\n'));
    assert.equal(printed.display, 'none');
    assert.equal(printed.left, '');

    // The printer file survives a reload of the page.
    await p.page.reload();
    await waitForGame(p.page, 0);
    assert.equal(await p.page.evaluate(() => window.vornadeli.printerBytes), whole.printed.length);
    assert.deepEqual(await download(p), whole.printed);

    // Cleared (the page asks first), it is gone from the browser for good.
    p.page.once('dialog', (d) => d.accept());
    await p.page.click('#clearprinter');
    await p.page.reload();
    await waitForGame(p.page, 0);
    const cleared = await p.page.evaluate(() => ({bytes: window.vornadeli.printerBytes,
                                                  kept: localStorage.getItem('vornadeli.printer'),
                                                  offered: document.getElementById('download').disabled}));
    assert.deepEqual(cleared, {bytes: 0, kept: null, offered: true});
    assert.deepEqual(p.problems, []);
    await p.context.close();
  });

  test('keeps the game when the tab is closed and resumes it where it stood when the page opens again', async () => {
    const address = `${server.url}?time=${Time}`;
    let p = await openPage('resume');
    await p.page.goto(address);
    await waitForGame(p.page, 0);
    // Up to ANN's printed land report, then the tab is closed.
    const reported = Steps.findIndex((s) => s.what === 'the land report printed') + 1;
    let played = (await playSteps(p, 0, reported, [])).codes;
    await p.page.close();

    // Opened again: the offer names the game by when it began and when it
    // was last played; Esc declines it and a new game begins, which leaves
    // the old game kept until it has taken a key.
    const reopen = async () => {
      const page = await newTab(p.context);
      page.on('pageerror', (e) => p.problems.push(String(e)));
      p = {...p, page, cdp: await page.createCDPSession()};
      await page.goto(address);
      await page.waitForFunction(() => window.vornadeli && window.vornadeli.offer, {timeout: 30000});
      return page.evaluate(() => ({
        offer: window.vornadeli.offer, heading: document.getElementById('resumetext').textContent,
        rows: [...document.querySelectorAll('#resumegames li span')].map((r) => r.textContent)}));
    };
    const offered = await reopen();
    assert.equal(offered.offer.length, 1);
    assert.equal(offered.heading, 'Ofullbordade spel som den här webbläsaren har sparat:');
    assert.match(offered.rows[0], /^Började .*\d\d:\d\d:\d\d, spelades senast .*\d\d:\d\d:\d\d$/);
    assert.doesNotMatch(offered.rows[0], /\d+ (keys|tangenter)/, 'no count of keys, which a quit key made wrong');
    await p.page.keyboard.press('Escape');
    await waitForGame(p.page, 0);
    assert.equal(await p.page.evaluate(() => window.vornadeli.offer), null);
    await p.page.close();

    // Enter takes it: the game stands where it was, and plays on to its end.
    await reopen();
    await p.page.keyboard.press('Enter');
    await waitForGame(p.page, 0);
    const resumed = runHeadless(opt.headless, work, 'resumed', played, Time);
    expectPage(await readCanvas(p.page), resumed.pages[Steps[reported - 1].page], 'when resumed');
    played = (await playSteps(p, reported, Steps.length, played)).codes;
    const whole = runHeadless(opt.headless, work, 'whole-resumed', played, Time);
    await expectFarewell(p, whole);
    // Nothing was printed twice.
    assert.deepEqual(await download(p), whole.printed);

    // A game that has ended is not offered again.
    await p.page.reload();
    await waitForGame(p.page, 0);
    assert.equal(await p.page.evaluate(() => window.vornadeli.offer), null);
    assert.deepEqual(p.problems, []);
    await p.context.close();
  });

  test('resumes a game that release 2.1.0 kept, and names in the offer a journal it cannot play', async () => {
    // A journal of the release before, killed at ANN's order menu, and a
    // newer one of rules this version does not play, kept as the page keeps
    // its journals.
    const old = readFileSync(new URL('../data/release-2.1.0-killed.journal', import.meta.url));
    const oldPrinted = readFileSync(new URL('../data/release-2.1.0-killed.prn', import.meta.url));
    let header = 'VORNADELI-JOURNAL 2\nprogram=9.0.0\nrules=99\nstart=12:00:00.00\n';
    header += `check=${crc32(Buffer.from(header, 'latin1')).toString(16).padStart(8, '0')}\n`;
    const p = await openPage('release');
    await p.page.goto(`${server.url}?time=${Time}`);
    await waitForGame(p.page, 0);
    const keep = async (journals) => p.page.evaluate((list) => {
      const index = [];
      list.forEach(([name, bytes], i) => {
        localStorage.setItem('vornadeli.journal.' + name, bytes);
        index.push({name, written: Date.now() - 1000 * i});
      });
      localStorage.setItem('vornadeli.journals', JSON.stringify(index));
    }, journals);
    await keep([['2027-01-05-101500.journal', header], ['2027-01-04-143057.journal', old.toString('latin1')]]);
    await p.page.reload();
    await p.page.waitForFunction(() => window.vornadeli && window.vornadeli.offer, {timeout: 30000});
    const offered = () => p.page.evaluate(() => ({
      heading: document.getElementById('resumetext').textContent,
      rows: [...document.querySelectorAll('#resumegames li')].map((r) => ({
        text: r.querySelector('span').textContent, resumable: Boolean(r.querySelector('button.resume'))}))}));
    const keys = [];
    for (let i = old.indexOf('\ncheck=') + 1, at = old.indexOf('\n', i) + 1; at < old.length; at += 3) {
      assert.equal(old[at], 1, 'only key records');
      keys.push(old[at + 1]);
    }
    // The newest first: the journal it cannot play, with the reason, then
    // the game of 2.1.0.
    const unplayable = new RegExp('^Började .*10:15:00, spelades senast .* — Kan inte fortsättas: written for rules ' +
                                  'version 99 by version 9\\.0\\.0 of the program; this is version \\d+\\.\\d+\\.\\d+, ' +
                                  'which plays rules version 1$');
    const offer = await offered();
    assert.equal(offer.heading, 'Ofullbordade spel som den här webbläsaren har sparat:');
    assert.equal(offer.rows.length, 2);
    assert.match(offer.rows[0].text, unplayable);
    assert.equal(offer.rows[0].resumable, false);
    assert.match(offer.rows[1].text, /^Började .*14:30:57, spelades senast /);
    assert.equal(offer.rows[1].resumable, true);

    // Taken, it stands where it stood, and plays on: a land report, back, the
    // turns end, the ledger.
    await p.page.keyboard.press('Enter');
    await waitForGame(p.page, 0);
    const start = '14:30:57.35';
    expectPage(await readCanvas(p.page), runHeadless(opt.headless, work, 'release', keys, start).pages[0],
               'where the journal of 2.1.0 stood');
    const rest = code('21355 ');
    await typeCodes(p.page, p.cdp, rest);
    await waitForGame(p.page, rest.length);
    const whole = runHeadless(opt.headless, work, 'release-whole', [...keys, ...rest], start);
    expectPage(await readCanvas(p.page), whole.pages[await p.page.evaluate(() => window.vornadeli.visiblePage)],
               'after the keys typed in this version');
    assert.deepEqual(whole.printed.subarray(0, oldPrinted.length), oldPrinted,
                     'what 2.1.0 printed, this version prints');
    assert.deepEqual(await download(p), whole.printed.subarray(oldPrinted.length));

    // With nothing kept that it can play, the offer still names the journal.
    await keep([['2027-01-05-101500.journal', header]]);
    await p.page.reload();
    await p.page.waitForFunction(() => window.vornadeli && window.vornadeli.offer, {timeout: 30000});
    const alone = await offered();
    assert.equal(alone.heading, 'Inget spel som den här webbläsaren har sparat kan fortsättas av den här versionen ' +
                                'av sidan:');
    assert.equal(alone.rows.length, 1);
    assert.match(alone.rows[0].text, unplayable);
    assert.equal(alone.rows[0].resumable, false);
    await p.page.keyboard.press('Enter');
    await waitForGame(p.page, 0);
    assert.equal(await p.page.evaluate(() => document.getElementById('resume').hidden), true);
    assert.deepEqual(p.problems, []);
    await p.context.close();
  });

  test('offers no second tab the game the first is playing, says where it is, and keeps the reports of both tabs',
       async () => {
    const first = await openPage('twotabs');
    await first.page.goto(`${server.url}?time=${Time}`);
    await waitForGame(first.page, 0);
    await typeCodes(first.page, first.cdp, code(' 2a'));
    await waitForGame(first.page, 3);
    // The second tab begins a new game at once, and says where the other is.
    const second = {...first, page: await newTab(first.context)};
    second.cdp = await second.page.createCDPSession();
    await second.page.goto(`${server.url}?time=${Time}`);
    await waitForGame(second.page, 0);
    const shown = await second.page.evaluate(() => ({offer: window.vornadeli.offer,
                                                     notices: window.vornadeli.notices}));
    assert.equal(shown.offer, null);
    assert.equal(shown.notices.length, 1);
    assert.match(shown.notices[0], /^Spelet som började .* spelas i en annan flik i den här webbläsaren\.$/);
    // The first tab plays on.
    await typeCodes(first.page, first.cdp, code('nn'));
    await waitForGame(first.page, 5);
    const expected = runHeadless(opt.headless, work, 'twotabs', code(' 2ann'), Time);
    expectPage(await readCanvas(first.page), expected.pages[1], 'of the first tab');

    // Both print a land report, and the printer file kept holds both.
    const toReport = [...code('\r19\r'), 0x8f, ...code('sa\r10\r  21')];
    await typeCodes(first.page, first.cdp, toReport);
    await waitForGame(first.page, 5 + toReport.length);
    const both = [...code(' 2ann'), ...toReport];
    await typeCodes(second.page, second.cdp, both);
    await waitForGame(second.page, both.length);
    const report = runHeadless(opt.headless, work, 'twotabs-report', both, Time).printed;
    assert.ok(report.length > 0);
    assert.deepEqual(await download(second), Buffer.concat([report, report]));
    await first.page.waitForFunction((n) => window.vornadeli.reports === 2 && window.vornadeli.printerBytes === n,
                                     {timeout: 10000}, 2 * report.length);

    // A journal that another tab still holds, offered all the same (a tab
    // opened just as the other took it), is refused, saying why.
    const third = await newTab(first.context);
    await third.evaluateOnNewDocument(() => {
      navigator.locks.query = () => Promise.resolve({held: [], pending: []});
    });
    await third.goto(`${server.url}?time=${Time}`);
    await third.waitForFunction(() => window.vornadeli && window.vornadeli.offer, {timeout: 30000});
    await third.keyboard.press('Enter');
    await third.waitForFunction(() => window.vornadeli.finished, {timeout: 30000});
    const refused = await third.evaluate(() => ({text: document.getElementById('text').textContent,
                                                 exit: document.getElementById('exitcode').textContent}));
    assert.match(refused.text, /^vornadeli: journal .*\.journal: in use by a game still running in another tab\n$/);
    assert.equal(refused.exit, 'Slutkod 65');
    await first.context.close();
  });

  test('says after a quit that the game is kept, resumes it from there or begins a new one, and offers both later',
       async () => {
    const p = await openPage('quit');
    const address = `${server.url}?time=${Time}`;
    await p.page.goto(address);
    await waitForGame(p.page, 0);
    const toQuit = [...code(' 2ann\r19\r'), 0x8f, ...code('sa\r10\r  6')];
    await typeCodes(p.page, p.cdp, toQuit);
    await waitForGame(p.page, toQuit.length);
    assert.equal(runHeadless(opt.headless, work, 'quit', toQuit, Time).status, 1);
    const textScreen = () => p.page.evaluate(() => ({
      exit: document.getElementById('exitcode').textContent,
      kept: document.getElementById('kept').hidden ? null : document.getElementById('kept').textContent,
      resume: document.getElementById('resumegame').hidden ? null : document.getElementById('resumegame').textContent,
      newGame: document.getElementById('newgame').textContent}));
    assert.deepEqual(await textScreen(), {
      exit: 'Slutkod 1',
      kept: 'Spelet är sparat i den här webbläsaren. Det erbjuds igen när sidan öppnas nästa gång.',
      resume: 'Fortsätt spelet', newGame: 'Nytt spel'});

    // Resumed from there: the game stands as it did before the quit key.
    await Promise.all([p.page.waitForNavigation(), p.page.click('#resumegame')]);
    await waitForGame(p.page, 0);
    assert.equal(await p.page.evaluate(() => window.vornadeli.offer), null);
    const before = runHeadless(opt.headless, work, 'before-quit', toQuit.slice(0, -1), Time);
    expectPage(await readCanvas(p.page), before.pages[0], 'resumed after the quit');
    await typeCodes(p.page, p.cdp, code('6'));
    await waitForGame(p.page, 1);
    assert.equal(await p.page.evaluate(() => window.vornadeli.exitCode), 1);

    // A new game, begun from the text screen and played past the title,
    // takes its own journal: both are offered when the page next opens.
    await Promise.all([p.page.waitForNavigation(), p.page.click('#newgame')]);
    await waitForGame(p.page, 0);
    assert.equal(await p.page.evaluate(() => window.vornadeli.offer), null);
    await typeCodes(p.page, p.cdp, code(' 2'));
    await waitForGame(p.page, 2);
    await p.page.reload();
    await p.page.waitForFunction(() => window.vornadeli && window.vornadeli.offer, {timeout: 30000});
    assert.equal((await p.page.evaluate(() => window.vornadeli.offer)).length, 2);

    // The quit game, forgotten (the page asks first), is offered no more.
    p.page.once('dialog', (d) => d.accept());
    await p.page.click('#resumegames li:nth-child(2) button:last-child');
    assert.equal((await p.page.evaluate(() => window.vornadeli.offer)).length, 1);
    assert.deepEqual(p.problems, []);
    await p.context.close();
  });

  test('keeps the warnings of a browser that keeps nothing readable, whole, until the player dismisses them',
       async () => {
    // The storage full, or turned off for the site: the game goes on, and
    // the player is told that closing the tab loses it, and later that the
    // printer file is not kept either; neither warning hides the other.
    for (const storage of ['full', 'turned off']) {
      const p = await openPage('storage');
      if (storage === 'turned off') {
        await p.page.evaluateOnNewDocument(() => {
          for (const name of ['localStorage', 'sessionStorage']) {
            Object.defineProperty(window, name, {get: () => { throw new DOMException('refused', 'SecurityError'); }});
          }
        });
      }
      await p.page.goto(`${server.url}?time=${Time}`);
      await waitForGame(p.page, 0);
      if (storage === 'full') {
        await p.page.evaluate(() => {
          for (let size = 1 << 20, n = 0; size >= 1; size >>= 2) {
            try {
              for (;;) localStorage.setItem('filler' + n++, 'x'.repeat(size));
            } catch (e) {
              // Full at this size: on with smaller ones.
            }
          }
        });
      }
      const notices = () => p.page.evaluate(() => [...document.querySelectorAll('.notice p')].map((n) => ({
        text: n.textContent, whole: n.scrollWidth <= n.clientWidth && n.scrollHeight <= n.clientHeight + 1 &&
                                     n.getBoundingClientRect().bottom <= document.getElementById('bar').offsetTop})));
      const toMenu = [...code(' 2ann\r19\rbob\r10\r  ')];
      await typeCodes(p.page, p.cdp, toMenu);
      await waitForGame(p.page, toMenu.length);
      const kept = 'Spelet kan inte sparas: webbläsarens lagring för den här sidan är full eller avstängd. ' +
                   'Stänger du fliken eller laddar om sidan är spelet förlorat.';
      let shown = await notices();
      assert.equal(shown.length, 2, storage);
      assert.deepEqual(shown[0], {text: kept, whole: true}, storage);
      assert.match(shown[1].text, /^vornadeli: journal .*: cannot make the journal: /, storage);
      assert.equal(shown[1].whole, true, storage);

      // A land report: its warning comes beside the first.
      await typeCodes(p.page, p.cdp, code('21'));
      await waitForGame(p.page, toMenu.length + 2);
      const played = [...toMenu, ...code('21')];
      const expected = runHeadless(opt.headless, work, 'storage', played, Time);
      expectPage(await readCanvas(p.page), expected.pages[0], `with the storage ${storage}`);
      shown = await notices();
      assert.deepEqual(shown.map((n) => n.text).slice(0, 2), [kept, shown[1].text], storage);
      assert.deepEqual(shown[2], {text: 'Webbläsaren sparar inte mer av skrivarfilen: ladda ner den innan du ' +
                                        'lämnar sidan.', whole: true}, storage);
      // The report is kept by the page itself until it is left.
      assert.deepEqual(await download(p), expected.printed);

      // Dismissed, a warning goes, and stays away; the others stay.
      await p.page.click('.notice button');
      await typeCodes(p.page, p.cdp, code('1'));
      await waitForGame(p.page, played.length + 1);
      assert.deepEqual((await notices()).map((n) => n.text), [shown[1].text, shown[2].text], storage);
      await p.context.close();
    }
  });

  test('gives the game the codes of the keys as the window build does', async () => {
    const p = await openPage('keys');
    await p.page.goto(`${server.url}?time=${Time}`);
    await waitForGame(p.page, 0);
    const codes = [...code(' 2ann\r')];
    await typeCodes(p.page, p.cdp, codes);
    await waitForGame(p.page, codes.length);
    // At the home land's prompt every key but Enter is taken and kept to two
    // characters, so that any key may be typed there. The browser's own keys
    // (reloading, full screen, the developer tools, printing and whatever
    // else it does with Ctrl) stay the browser's: the page leaves them alone,
    // and here the test stops them instead, after noting which they were.
    await p.page.evaluate(() => {
      window.leftToBrowser = [];
      window.addEventListener('keydown', (e) => {
        if (e.defaultPrevented || ['Shift', 'Control', 'Alt'].includes(e.key)) return;
        window.leftToBrowser.push((e.ctrlKey ? 'Control+' : '') + e.key);
        e.preventDefault();
      });
    });
    const presses = [
      ['F1', [0, 59]], ['F10', [0, 68]], ['Home', [0, 71]], ['ArrowUp', [0, 72]], ['PageDown', [0, 81]],
      ['Insert', [0, 82]], ['Delete', [0, 83]], ['Tab', [9]], ['Escape', [27]], ['Backspace', [8]],
      ['Alt+Enter', []], ['ä', [132]], ['Ö', [153]], ['é', [130]], ['€', []], ['Shift', []], ['x', [120]],
      ['X', [88]], ['@', [64]],
      ['F5', []], ['Control+r', []], ['F11', []], ['F12', []], ['Control+p', []], ['Control+b', []],
    ];
    const browsers = ['€', 'F5', 'Control+r', 'F11', 'F12', 'Control+p', 'Control+b'];
    const expected = [];
    for (const [key, want] of presses) {
      const chord = key.length > 1 && key.includes('+') ? key.split('+') : [key];
      const last = chord.pop();
      for (const m of chord) await p.page.keyboard.down(m);
      if (last.length === 1 && last.codePointAt(0) > 127) {
        await p.cdp.send('Input.dispatchKeyEvent', {type: 'keyDown', key: last, text: last, unmodifiedText: last});
        await p.cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', key: last});
      } else {
        await p.page.keyboard.press(last);
      }
      for (const m of chord.reverse()) await p.page.keyboard.up(m);
      expected.push(...want);
      await waitForGame(p.page, codes.length + expected.length);
    }
    // The keys as the game took them, read back from its journal.
    const journal = await p.page.evaluate(() => {
      const index = JSON.parse(localStorage.getItem('vornadeli.journals'));
      return index.length === 1 ? localStorage.getItem('vornadeli.journal.' + index[0].name) : null;
    });
    assert.notEqual(journal, null, 'one journal kept');
    const bytes = Buffer.from(journal, 'latin1');
    const taken = [];
    for (let at = bytes.indexOf('\ncheck=') + 1, i = bytes.indexOf('\n', at) + 1; i < bytes.length;) {
      assert.equal(bytes[i], 1, 'only key records');
      taken.push(bytes[i + 1]);
      i += 3;
    }
    assert.deepEqual(taken, [...codes, ...expected]);
    assert.deepEqual(await p.page.evaluate(() => window.leftToBrowser), browsers);
    assert.equal(await p.page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id), 'stage',
                 'Alt+Enter switched to full screen');
    await p.context.close();
  });

  test('keeps the keys typed while the page still loads, as the window keeps keys typed ahead', async () => {
    // The page's script slow to come, or the program: keys typed before the
    // game has started reach it when it does.
    for (const slow of ['/vornadeli.js', '/vornadeli.wasm']) {
      const slowServer = await serveFolder(opt.web, {delays: {[slow]: 800}});
      try {
        const p = await openPage('typedahead');
        const loaded = p.page.goto(`${slowServer.url}?time=${Time}`);
        await p.page.waitForFunction(() => window.VornadeliEarly);
        const early = code(' 2an');
        await typeCodes(p.page, p.cdp, early);
        assert.equal(await p.page.evaluate(() => Boolean(window.vornadeli && window.vornadeli.started)), false, slow);
        await loaded;
        await waitForGame(p.page, early.length);
        const expected = runHeadless(opt.headless, work, 'typedahead', early, Time);
        expectPage(await readCanvas(p.page), expected.pages[1], `with keys typed before ${slow} came`);
        await p.context.close();
      } finally {
        await slowServer.close();
      }
    }
  });

  test('refuses what the address asks for and cannot be had, naming every fault', async () => {
    const noSuch = (asked) => `Spelet finns inte på språket ${asked} (i adressen). ` +
                              'Det finns på: sv (svenska), en (engelska)';
    for (const [query, said] of [
      ['time=24:00:00', ['Felaktig tid på dygnet i adressen: 24:00:00 (skriv ?time=TT:MM:SS eller TT:MM:SS.HH)']],
      ['lang=../en', ['Felaktigt språk i adressen: ../en (skriv till exempel ?lang=en)']],
      ['lang=', ['Felaktigt språk i adressen:  (skriv till exempel ?lang=en)']],
      ['lang=de', [noSuch('de')]],
      ['lang=xx', [noSuch('xx')]],
      ['time=noon&lang=xx', ['Felaktig tid på dygnet i adressen: noon (skriv ?time=TT:MM:SS eller TT:MM:SS.HH)',
                             noSuch('xx')]],
    ]) {
      const p = await openPage('badaddress');
      await p.page.goto(`${server.url}?${query}`);
      await p.page.waitForFunction(() => window.vornadeli && window.vornadeli.finished, {timeout: 30000});
      const shown = await p.page.evaluate(() => ({started: window.vornadeli.started,
                                                  text: document.getElementById('text').textContent,
                                                  newGame: !document.getElementById('newgame').hidden}));
      assert.deepEqual(shown, {started: false, text: said.join('\n') + '\n', newGame: false}, query);
      await p.context.close();
    }
  });

  test('says how to serve the page when it is opened from the disk', async () => {
    const p = await openPage('fromdisk');
    const folder = resolve(opt.web);
    await p.page.goto(`file://${join(folder, 'index.html')}`);
    await p.page.waitForFunction(() => window.vornadeli && window.vornadeli.finished, {timeout: 30000});
    const shown = await p.page.evaluate(() => ({text: document.getElementById('text').textContent,
                                                pictureHidden: document.getElementById('game').hidden}));
    assert.equal(shown.pictureHidden, true);
    assert.ok(shown.text.startsWith('Sidan måste hämtas från en webbserver'), shown.text);
    assert.ok(shown.text.includes(`\n    python3 -m http.server --bind 127.0.0.1 --directory '${folder}/' 8000\n` +
                                  '    http://127.0.0.1:8000/\n'), shown.text);
    assert.deepEqual(p.problems, []);
    await p.context.close();
  });

  test('speaks English when the address or the browser asks for it, as the headless runner does', async () => {
    // Asked for in the address, in a Swedish browser: the setup of two
    // players, a recruit and a printed land report, every page and the
    // printer file held against the English headless run.
    const p = await openPage('english');
    await p.page.goto(`${server.url}?time=${Time}&lang=en`);
    await waitForGame(p.page, 0);
    const {codes} = await playSteps(p, 0, 24, [], 'en');
    const english = runHeadless(opt.headless, work, 'english', codes, Time, 'en');
    assert.match(decodeCp437(english.printed), /You have/);
    assert.deepEqual(await download(p), english.printed);
    // The page's own words too.
    assert.deepEqual(await pageWords(p), {lang: 'en', bar: ['Full screen', 'Download printer file',
      'Print latest report', 'Clear printer file', `Printer file: 1 report, ${english.printed.length} bytes`]});
    assert.deepEqual(p.problems, []);
    await p.context.close();
    // A browser whose first language is English speaks it without being
    // asked; one whose first language has no catalogue, or an address that
    // asks for Swedish, gives the game's own texts, and the page's in
    // Swedish.
    for (const [languages, query, language] of [[['en-GB', 'sv'], '', 'en'], [['de-DE', 'en'], '', null],
                                                [['en-GB'], '&lang=sv', null]]) {
      const b = await openPage('browser-language', languages);
      await b.page.goto(`${server.url}?time=${Time}${query}`);
      await waitForGame(b.page, 0);
      await playSteps(b, 0, 3, [], language);
      assert.equal((await pageWords(b)).bar[0], language ? 'Full screen' : 'Helskärm', languages.join());
      await b.context.close();
    }
  });

  test('says that the game stopped when its code faults, instead of leaving a picture that no longer answers',
       async () => {
    const p = await openPage('fault');
    await p.page.goto(`${server.url}?time=${Time}`);
    await waitForGame(p.page, 0);
    // As a wake-up of the game from a timer meets a fault of its code (from a
    // script of the page's own, whose errors the page sees whole).
    await p.page.addScriptTag({content:
      "setTimeout(() => { throw new WebAssembly.RuntimeError('memory access out of bounds'); });"});
    await p.page.waitForFunction(() => window.vornadeli.finished, {timeout: 30000});
    const shown = await p.page.evaluate(() => ({text: document.getElementById('text').textContent,
                                                pictureHidden: document.getElementById('game').hidden}));
    assert.deepEqual(shown, {text: 'Spelet stannade oväntat: memory access out of bounds\n',
                             pictureHidden: true});
    await p.context.close();
  });

  test('says that it cannot show the game where the browser draws no canvas', async () => {
    const p = await openPage('nocanvas');
    await p.page.evaluateOnNewDocument(() => { HTMLCanvasElement.prototype.getContext = () => null; });
    await p.page.goto(server.url);
    await p.page.waitForFunction(() => window.vornadeli && window.vornadeli.finished, {timeout: 30000});
    const shown = await p.page.evaluate(() => ({text: document.getElementById('text').textContent,
                                                exit: document.getElementById('exitcode').textContent}));
    assert.equal(shown.text, 'Detta spel går endast på Herculsgrafik...\n');
    assert.equal(shown.exit, 'Slutkod 1');
    await p.context.close();
  });

  test('says so and ends with code 2 when the map picture is not served', async () => {
    const folder = join(work, 'no-map');
    mkdirSync(folder, {recursive: true});
    for (const f of ['index.html', 'vornadeli.js', 'vornadeli.wasm']) copyFileSync(join(opt.web, f), join(folder, f));
    const bare = await serveFolder(folder);
    try {
      const p = await openPage('nomap');
      await p.page.goto(bare.url);
      await p.page.waitForFunction(() => window.vornadeli && window.vornadeli.finished, {timeout: 30000});
      const shown = await p.page.evaluate(() => ({text: document.getElementById('text').textContent,
                                                  exit: document.getElementById('exitcode').textContent}));
      assert.equal(shown.text, 'vornadeli: map picture VORNADEL.I: cannot open: No such file or directory\n');
      assert.equal(shown.exit, 'Slutkod 2');
      await p.context.close();
    } finally {
      await bare.close();
    }
  });
});
