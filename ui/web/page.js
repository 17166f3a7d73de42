// The page around the game, bundled in front of the compiled module: the
// canvas, the keys, the clock, the text screen, the page's own words in the
// game's language, its notices, and the printer file and the journals kept in
// the browser's storage. The game's C++ side calls the functions of
// VornadeliPage (web_backend.cpp, web_store.cpp); window.vornadeli shows how
// the run stands, for tests and bug reports.

var VornadeliPage = (function () {
  'use strict';
  const {W, H} = VornadeliScreen;  // screen.js, bundled in front of this script
  const DAY_MS = 24 * 3600 * 1000;
  const PRINTER_PATH = '/LPT1.TXT';
  const STORE_PRINTER = 'vornadeli.printer';
  const STORE_REPORTS = 'vornadeli.printer.reports';

  const el = (id) => document.getElementById(id);
  const stage = el('stage'), gameArea = el('game'), canvas = el('screen');
  const ctx = canvas.getContext('2d', {willReadFrequently: true});
  const picture = document.createElement('canvas');
  picture.width = W;
  picture.height = H;
  // A browser that draws no canvas leaves the game nothing to show on.
  const pictureCtx = ctx ? picture.getContext('2d') : null;

  // How the run stands.
  const run = {
    started: false,
    waiting: false,      // the game waits for a key and none is queued
    keysQueued: 0,       // keys that reached the queue
    keysTaken: 0,        // keys the game has read
    lastKeyAt: null,     // performance.now() when the game read the last key
    frames: 0,           // pictures shown
    wakes: 0,            // the game woken from a wait, by a key or a timer
    visiblePage: -1,
    startedAt: null,     // performance.now() when the game started
    firstFrameAt: null,  // performance.now() when its first picture was shown
    latencies: [],       // the last 1000 {key, drawn, painted}: a key event's time stamp, its picture drawn, painted
    finished: false,
    exitCode: null,
    text: '',            // the text screen
    printerBytes: 0,
    reports: 0,
    language: 'sv',      // the game's and the page's
    errors: [],          // why the game cannot start
    journal: null,       // the journal this page's game is kept in
    offer: null,         // the journals offered for resuming, while the offer is open
    notices: [],         // the texts of the notices on view
  };
  window.vornadeli = run;

  // The program and the map picture, whose fetching (and the program's
  // compiling) the page's head began while this script still loaded; the
  // keys typed meanwhile.
  const early = window.VornadeliEarly || {};

  const queue = [];
  let wakeForKey = null;
  let unshownKeyStamp = null;
  let fixedStartMs = null;
  let clockBase = null;
  const fromUnicode = new Map();
  let toUnicode = [];
  const address = new URLSearchParams(location.search);

  // ---- The page's own words, in the game's language -----------------------

  // The page's words in the game's languages (catalogues.js, made from po/
  // at build time: the Swedish text to its forms, one or one a plural form);
  // Swedish, the game's own, has no catalogue: its texts are the ids.
  const catalogues = typeof VornadeliCatalogues === 'object' ? VornadeliCatalogues : {};
  const LANGUAGES = ['sv', ...Object.keys(catalogues).filter((l) => l !== 'sv').sort()];

  // The catalogue a language name asks for, as gettext finds it: en_GB, else
  // en; 'sv' for Swedish; null for a language the game does not speak and
  // undefined for no language name at all.
  function catalogueFor(name) {
    const m = /^([A-Za-z]{2,3})(?:[_-]([A-Za-z0-9]{2,8}))?$/.exec(name);
    if (!m) return undefined;
    const bare = m[1].toLowerCase(), full = m[2] ? bare + '_' + m[2].toUpperCase() : bare;
    if (catalogues[full]) return full;
    if (catalogues[bare] || bare === 'sv') return bare;
    return null;
  }

  // Each %s or %d replaced by the next value.
  const fill = (text, values) => {
    let next = 0;
    return text.replace(/%[sd]/g, (m) => (next < values.length ? String(values[next++]) : m));
  };

  // The page's language: the one the address asks for, or else the browser's
  // first, where the game speaks it; Swedish otherwise. The game is given the
  // same (preRun), so that the page and the game always agree.
  const browserLanguage = catalogueFor(navigator.language || '') || 'sv';
  const langParam = address.get('lang');
  const asked = langParam === null ? browserLanguage : catalogueFor(langParam);
  run.language = asked || browserLanguage;
  const words = new Map(catalogues[run.language] ? Object.entries(catalogues[run.language].texts) : []);
  const pluralOf = catalogues[run.language] ? catalogues[run.language].plural : (n) => Number(n !== 1);
  // A locale for dates and the names of languages: the browser's own where
  // it is a kind of the page's language.
  const locale = (navigator.language || '').replace('_', '-').toLowerCase().startsWith(run.language.split('_')[0])
    ? navigator.language : run.language.replace('_', '-');

  // A text of the page in its language, each %s or %d in it replaced by the
  // next of the values; pageTextPlural chooses the plural form for n.
  function pageText(id, ...values) {
    const forms = words.get(id);
    return fill(forms ? forms[0] : id, values);
  }

  function pageTextPlural(one, many, n, ...values) {
    const forms = words.get(one), form = forms ? pluralOf(n) : Number(n !== 1);
    return fill(forms && forms[form] !== undefined ? forms[form] : form === 0 ? one : many, values);
  }

  document.documentElement.lang = run.language.replace('_', '-');
  el('text').lang = document.documentElement.lang;

  // ---- What the address asks for -------------------------------------------

  // The start time of day: ?time=HH:MM:SS[.CC].
  const timeParam = address.get('time');
  if (timeParam !== null) {
    const m = /^(\d{1,2}):(\d{1,2}):(\d{1,2})(?:\.(\d{1,2}))?$/.exec(timeParam);
    const [hh, mm, ss, cc] = m ? m.slice(1).map((v) => Number(v || 0)) : [];
    if (!m || hh > 23 || mm > 59 || ss > 59) {
      run.errors.push(pageText('Felaktig tid på dygnet i adressen: %s (skriv ?time=TT:MM:SS eller TT:MM:SS.HH)',
                               timeParam));
    } else {
      fixedStartMs = ((hh * 60 + mm) * 60 + ss) * 1000 + cc * 10;
    }
  }

  // The language: ?lang=en.
  if (asked === undefined) {
    run.errors.push(pageText('Felaktigt språk i adressen: %s (skriv till exempel ?lang=en)', langParam));
  } else if (asked === null) {
    let names = null;
    try {
      names = new Intl.DisplayNames([locale], {type: 'language'});
    } catch (e) {
      // The codes alone, then.
    }
    const known = LANGUAGES.map((l) => {
      const name = names && names.of(l.replace('_', '-'));
      return name && name !== l ? `${l} (${name})` : l;
    });
    // TRANSLATORS: the language asked for, then the languages the game speaks,
    // each as its code and its name, such as "sv (Swedish), en (English)".
    run.errors.push(pageText('Spelet finns inte på språket %s (i adressen). Det finns på: %s', langParam,
                             known.join(', ')));
  }

  // Opened from the disk, the page may not fetch the program.
  if (location.protocol === 'file:') {
    const path = decodeURIComponent(location.pathname), folder = path.slice(0, path.lastIndexOf('/') + 1);
    const quoted = "'" + folder.split("'").join("'\\''") + "'";
    // TRANSLATORS: a command to start a web server and the address to open
    // follow on lines of their own.
    run.errors.push(pageText('Sidan måste hämtas från en webbserver: öppnad direkt från disken får den inte ' +
                             'läsa in spelet. Dela ut mappen med en server, till exempel så här, och öppna ' +
                             'sedan adressen den ger:') +
                    `\n\n    python3 -m http.server --bind 127.0.0.1 --directory ${quoted} 8000\n` +
                    '    http://127.0.0.1:8000/');
  }

  // ---- The picture ----------------------------------------------------------

  // The 4:3 picture, letter-boxed in the game's area (VornadeliScreen.fit),
  // fitted again only when the area's size or the pixel ratio has changed.
  let laidOut = '';
  function layout() {
    const now = [gameArea.clientWidth, gameArea.clientHeight, window.devicePixelRatio || 1].join();
    if (now === laidOut) return;
    const width = canvas.width, height = canvas.height;
    if (!VornadeliScreen.fit(gameArea, canvas)) return;
    laidOut = now;
    // A canvas of a new size is blank: the picture is drawn on it again.
    if (canvas.width !== width || canvas.height !== height) draw();
  }

  // Rows top to bottom of the picture drawn on the canvas (nothing before the
  // game's first picture: the canvas stays clear, over the black page).
  function draw(top = 0, bottom = H - 1) {
    if (!ctx || run.frames === 0) return;
    ctx.imageSmoothingEnabled = false;
    const fy = canvas.height / H, rows = bottom - top + 1;
    ctx.drawImage(picture, 0, top, W, rows, 0, top * fy, canvas.width, rows * fy);
  }

  // The rows top to bottom of the page the game shows have changed; rgba
  // points at the page's pixels, four bytes each, in the module's memory.
  function present(rgba, page, top, bottom) {
    if (!pictureCtx) return;
    const rows = bottom - top + 1;
    pictureCtx.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, W * H * 4), W, H),
                            0, 0, 0, top, W, rows);
    run.frames++;
    run.visiblePage = page;
    draw(top, bottom);
    const drawn = performance.now();
    if (run.firstFrameAt === null) run.firstFrameAt = drawn;
    if (unshownKeyStamp !== null) {
      const key = unshownKeyStamp;
      unshownKeyStamp = null;
      requestAnimationFrame(() => {
        run.latencies.push({key, drawn, painted: performance.now()});
        if (run.latencies.length > 1000) run.latencies.shift();
      });
    }
  }

  // ---- Keys -----------------------------------------------------------------

  function toCp437(ch) {
    const c = ch.codePointAt(0);
    if (c >= 32 && c < 127) return c;
    return fromUnicode.has(c) ? fromUnicode.get(c) : null;
  }

  // Keys that stay the browser's: reloading (F5), full screen (F11), the
  // developer tools (F12), and every key held with Ctrl (reloading, printing,
  // finding, tabs, zoom) or Cmd. Ctrl with Alt is AltGr, which types letters.
  const browserKey = (e) => e.key === 'F5' || e.key === 'F11' || e.key === 'F12' || e.metaKey ||
                            (e.ctrlKey && !e.altKey);

  // The game's codes of a key event, as the window build gives them; null for
  // a key that is not the game's. The keys held with Ctrl or Cmd never come
  // here: they stay the browser's (browserKey).
  const keyCodes = (e) => VornadeliScreen.keyCodes(e, toCp437);
  // A key of its own name (Enter, F1, an arrow), whose codes need no
  // character set.
  const named = (e) => VornadeliScreen.keyCodes(e, () => null) !== null;

  // Keys typed before the game has started: they are the game's once it has
  // (code page 437 comes with it), as the window keeps keys typed ahead.
  const typedAhead = [];

  function queueKey(e) {
    const codes = keyCodes(e);
    if (codes === null) return false;
    for (const c of codes) queue.push(c);
    run.keysQueued += codes.length;
    if (unshownKeyStamp === null) unshownKeyStamp = e.timeStamp;
    return true;
  }

  function onKeyDown(e) {
    if (run.finished || browserKey(e)) return;
    if (offerKeys && offerKeys(e)) return;
    if (e.target instanceof HTMLButtonElement) return;  // a button keeps its keys
    if (e.key === 'Enter' && e.altKey) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (!run.started) {
      if (e.key.length === 1 || named(e)) {
        typedAhead.push(e);
        e.preventDefault();
      }
      return;
    }
    if (!queueKey(e)) return;
    e.preventDefault();
    if (wakeForKey) wakeForKey();
  }

  // ---- The waits: the game hands control back to the browser here ----------

  function wait(milliseconds, forKey, wakeUp) {
    saveIfChanged();
    run.waiting = forKey && queue.length === 0;
    if (run.waiting) unshownKeyStamp = null;  // the keys before changed nothing on view
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      wakeForKey = null;
      run.waiting = false;
      run.wakes++;
      wakeUp();
    };
    // A negative time: no timer, only a key wakes the game.
    const timer = milliseconds >= 0 ? setTimeout(finish, milliseconds) : undefined;
    if (forKey) wakeForKey = finish;
  }

  // With a start time from the address, the game's first look at the clock
  // (the one that seeds its generator) gets that time exactly, as the
  // headless runner's does; the clock runs on from there.
  function timeOfDayMs() {
    if (fixedStartMs !== null) {
      if (clockBase === null) clockBase = performance.now();
      return (fixedStartMs + Math.floor(performance.now() - clockBase)) % DAY_MS;
    }
    const d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
  }

  // ---- Notices ----------------------------------------------------------------

  // What the player must know while playing (a game or a printer file the
  // browser cannot keep): wrapped above the bar, each until the player
  // dismisses it. One dismissed is not shown again while the page lives.
  const notices = new Map(), dismissed = new Set();

  function showNotices() {
    run.notices = [...notices.values()].map((n) => n.querySelector('p').textContent);
  }

  function notice(key, text) {
    if (dismissed.has(key)) return;
    let n = notices.get(key);
    if (!n) {
      n = document.createElement('div');
      n.className = 'notice';
      const says = document.createElement('p'), ok = document.createElement('button');
      ok.type = 'button';
      // TRANSLATORS: the button that dismisses a notice.
      ok.textContent = pageText('OK');
      ok.addEventListener('click', () => {
        dismissed.add(key);
        clearNotice(key);
        canvas.focus();
      });
      n.append(says, ok);
      el('notices').append(n);
      notices.set(key, n);
    }
    n.querySelector('p').textContent = text;
    showNotices();
  }

  function clearNotice(key) {
    const n = notices.get(key);
    if (!n) return;
    n.remove();
    notices.delete(key);
    showNotices();
  }

  // ---- The text screen ------------------------------------------------------

  function textOut(s) {
    if (s.includes('\x07')) {
      VornadeliScreen.bell();
      s = s.split('\x07').join('');
    }
    run.text += s;
    el('text').textContent = run.text;
    // What the game writes while its picture is shown (a journal that cannot
    // be kept, say) is a notice too.
    if (!gameArea.hidden) for (const line of s.split('\n')) if (line.trim()) notice('game:' + line, line.trim());
  }

  function showTextScreen() {
    gameArea.hidden = true;
    el('textscreen').hidden = false;
  }

  // The journal of a game that has not ended is kept, and offered again: the
  // text screen says so, and offers to go on with it at once.
  function finished(exitCode) {
    saveIfChanged();
    run.finished = true;
    run.waiting = false;
    run.exitCode = exitCode;
    showTextScreen();
    const kept = exitCode !== 0 && run.journal !== null && journalText(run.journal) !== null && !journalFailed;
    el('kept').hidden = !kept;
    el('resumegame').hidden = !kept;
    el('newgame').hidden = false;
    el('exitcode').textContent = pageText('Slutkod %d', exitCode);
    (kept ? el('resumegame') : el('newgame')).focus();
  }

  // ---- The printer file, kept in the browser's storage ---------------------

  // bytes and reports: the kept printer file and where each report in it
  // begins; gameFileSize: how much of the game's own printer file (in the
  // module's file system) is kept already.
  // kept: the storage took the last save (otherwise the reports are kept in
  // the page alone, until it is left).
  const printer = {bytes: new Uint8Array(0), reports: [], gameFileSize: 0, kept: true};

  function storageGet(key) {
    try {
      return localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  // Bytes as a string of char codes 0 to 255, the form storage keeps.
  function bytesToBinary(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return s;
  }

  function binaryToBytes(s) {
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i) & 0xff;
    return bytes;
  }

  // The printer file as the storage holds it now (another tab of the page may
  // have printed since).
  function readKeptPrinter() {
    const kept = storageGet(STORE_PRINTER);
    printer.bytes = kept ? binaryToBytes(kept) : new Uint8Array(0);
    try {
      const starts = JSON.parse(storageGet(STORE_REPORTS) || '[]');
      printer.reports = Array.isArray(starts) ? starts.filter((n) => Number.isInteger(n) && n < printer.bytes.length) : [];
    } catch (e) {
      printer.reports = [];
    }
    if (printer.bytes.length > 0 && printer.reports[0] !== 0) printer.reports.unshift(0);
  }

  // The game appends to its printer file as it would to any; that file
  // starts with what is kept, so it holds every report as the window build's
  // printer file would.
  function restorePrinter() {
    readKeptPrinter();
    newFile(PRINTER_PATH, printer.bytes);
    printer.gameFileSize = printer.bytes.length;
    showPrinter();
  }

  // Every report the game has flushed since the last look is appended to the
  // kept file.
  function saveIfChanged() {
    let size;
    try {
      size = FS.stat(PRINTER_PATH).size;
    } catch (e) {
      return;
    }
    if (size <= printer.gameFileSize) return;
    const report = FS.readFile(PRINTER_PATH).subarray(printer.gameFileSize);
    printer.gameFileSize = size;
    if (printer.kept) readKeptPrinter();
    const start = printer.bytes.length;
    const bytes = new Uint8Array(start + report.length);
    bytes.set(printer.bytes);
    bytes.set(report, start);
    printer.bytes = bytes;
    printer.reports.push(start);
    try {
      localStorage.setItem(STORE_PRINTER, bytesToBinary(printer.bytes));
      localStorage.setItem(STORE_REPORTS, JSON.stringify(printer.reports));
      printer.kept = true;
      clearNotice('printer');
    } catch (e) {
      printer.kept = false;
      notice('printer',
             pageText('Webbläsaren sparar inte mer av skrivarfilen: ladda ner den innan du lämnar sidan.'));
    }
    showPrinter();
  }

  function showPrinter() {
    run.printerBytes = printer.bytes.length;
    run.reports = printer.reports.length;
    const n = printer.reports.length;
    el('printerstatus').textContent = printer.bytes.length === 0 ? pageText('Skrivarfilen är tom')
      : pageTextPlural('Skrivarfilen: %d rapport, %d byte', 'Skrivarfilen: %d rapporter, %d byte', n, n,
                       printer.bytes.length);
    el('download').disabled = printer.bytes.length === 0;
    el('printlatest').disabled = printer.bytes.length === 0;
    el('clearprinter').disabled = printer.bytes.length === 0;
  }

  function decodeCp437(bytes) {
    let s = '';
    for (const b of bytes) s += b < 128 ? String.fromCharCode(b) : toUnicode[b - 128];
    return s.replace(/\r\n/g, '\n');
  }

  function downloadPrinter() {
    const url = URL.createObjectURL(new Blob([printer.bytes], {type: 'application/octet-stream'}));
    const a = document.createElement('a');
    a.href = url;
    a.download = 'LPT1.TXT';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // Only the print view shows the report: on the screen it stays hidden, and
  // it is taken out of the page again once the print dialog has closed.
  function printLatest() {
    const start = printer.reports.length ? printer.reports[printer.reports.length - 1] : 0;
    el('print').textContent = decodeCp437(printer.bytes.subarray(start));
    window.print();
    el('print').textContent = '';
  }

  function clearPrinter() {
    if (!window.confirm(pageText('Radera alla rapporter i skrivarfilen som den här webbläsaren sparar?'))) return;
    FS.writeFile(PRINTER_PATH, new Uint8Array(0));
    printer.bytes = new Uint8Array(0);
    printer.reports = [];
    printer.gameFileSize = 0;
    try {
      localStorage.removeItem(STORE_PRINTER);
      localStorage.removeItem(STORE_REPORTS);
    } catch (e) {
      // Nothing was kept.
    }
    el('print').textContent = '';
    showPrinter();
  }

  // ---- The journals, kept in the browser's storage -------------------------

  const STORE_JOURNALS = 'vornadeli.journals';  // [{name, written}]: the journals kept
  const KEPT_JOURNALS = 30;                      // the oldest go beyond these
  const journalKey = (name) => 'vornadeli.journal.' + name;
  let journalFailed = false;  // the storage refused this page's journal

  function journalIndex() {
    try {
      const index = JSON.parse(storageGet(STORE_JOURNALS) || '[]');
      return Array.isArray(index) ? index.filter((e) => e && typeof e.name === 'string' &&
                                                        typeof e.written === 'number') : [];
    } catch (e) {
      return [];
    }
  }

  // Read from the storage every time: another tab may have written it since.
  const journalText = (name) => storageGet(journalKey(name));

  // 1 when stored, 0 when the storage refused it: then the game goes on
  // without its journal, and the player is told what that means.
  function storeJournal(name, s) {
    try {
      localStorage.setItem(journalKey(name), s);
      const index = journalIndex().filter((e) => e.name !== name);
      index.push({name, written: Date.now()});
      index.sort((a, b) => b.written - a.written);
      for (const old of index.slice(KEPT_JOURNALS)) {
        localStorage.removeItem(journalKey(old.name));
      }
      localStorage.setItem(STORE_JOURNALS, JSON.stringify(index.slice(0, KEPT_JOURNALS)));
      return 1;
    } catch (e) {
      journalFailed = true;
      notice('journal', pageText('Spelet kan inte sparas: webbläsarens lagring för den här sidan är full eller ' +
                           'avstängd. Stänger du fliken eller laddar om sidan är spelet förlorat.'));
      return 0;
    }
  }

  // A journal no longer kept.
  function forgetJournal(name) {
    try {
      localStorage.removeItem(journalKey(name));
      localStorage.setItem(STORE_JOURNALS, JSON.stringify(journalIndex().filter((e) => e.name !== name)));
    } catch (e) {
      // The storage keeps nothing, then.
    }
  }

  const journalExists = (name) => (journalText(name) !== null ? 1 : 0);
  const journalSize = (name) => { const s = journalText(name); return s === null ? -1 : s.length; };
  const journalBytes = (name) => binaryToBytes(journalText(name) || '');
  const journalWrite = (name, bytes, append) =>
    storeJournal(name, (append ? journalText(name) || '' : '') + bytesToBinary(bytes));
  function journalTruncate(name, keep) {
    const s = journalText(name);
    if (s === null) return 0;
    return s.length > keep ? storeJournal(name, s.slice(0, keep)) : 1;
  }
  // The journals kept, the most recently written first, one a line.
  const journalList = () => journalIndex().sort((a, b) => b.written - a.written || (a.name < b.name ? 1 : -1))
    .map((e) => e.name).filter((name) => journalText(name) !== null).join('\n');

  // The local date and time a journal's name begins with: 2026-12-18-223000.
  function journalStamp() {
    const d = new Date(), two = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}-` +
           `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
  }

  // Holds the lock of a journal this page has just made, which no other tab
  // can know of yet, while the page lives; the game goes on at once.
  function journalHold(name) {
    run.journal = name;
    if (navigator.locks) navigator.locks.request(journalKey(name), () => new Promise(() => {})).catch(() => {});
  }

  // Holds the journal's lock while the page lives; wakes with 0 when another
  // tab still holds it after two seconds (a page being reloaded lets go of it
  // as it goes). Without the browser's locks there is nothing to hold.
  function journalLock(name, wakeUp) {
    let answered = false;
    const answer = (v) => {
      if (answered) return;
      answered = true;
      if (v) run.journal = name;
      wakeUp(v);
    };
    if (!navigator.locks) {
      answer(1);
      return;
    }
    const giveUpAt = performance.now() + 2000;
    const attempt = () => navigator.locks.request(journalKey(name), {ifAvailable: true}, (lock) => {
      if (lock) {
        answer(1);
        return new Promise(() => {});
      }
      if (performance.now() >= giveUpAt) answer(0);
      else setTimeout(attempt, 100);
      return undefined;
    }).catch(() => answer(1));
    attempt();
  }

  // The journals whose games another tab of the page is playing.
  async function heldElsewhere() {
    try {
      return new Set(((await navigator.locks.query()).held || []).map((l) => l.name));
    } catch (e) {
      return new Set();
    }
  }

  // ---- The offer to resume a game ------------------------------------------

  // When a journal's game began, from its name (2026-12-18-223000.journal),
  // and when it was last played, from the index, as the player's dates.
  let dateFormat = null;  // made when first needed: it takes a while
  function date(d) {
    try {
      dateFormat = dateFormat || new Intl.DateTimeFormat(locale, {dateStyle: 'medium', timeStyle: 'medium'});
      return dateFormat.format(d);
    } catch (e) {
      return d.toLocaleString();
    }
  }
  function begun(name) {
    const m = /^(\d{4})-(\d{2})-(\d{2})-(\d{2})(\d{2})(\d{2})/.exec(name);
    return m ? date(new Date(m[1], m[2] - 1, m[3], m[4], m[5], m[6])) : name;
  }
  function lastPlayed(name) {
    const entry = journalIndex().find((e) => e.name === name);
    return entry ? date(new Date(entry.written)) : '';
  }

  // After a game, "New game" and "Resume the game" reload the page, which
  // then does as asked instead of offering.
  const NEXT = 'vornadeli.next';
  function afterReload() {
    try {
      const next = JSON.parse(sessionStorage.getItem(NEXT) || 'null');
      sessionStorage.removeItem(NEXT);
      return next;
    } catch (e) {
      return null;
    }
  }
  function reloadFor(next) {
    try {
      sessionStorage.setItem(NEXT, JSON.stringify(next));
    } catch (e) {
      // The page offers what it has, then.
    }
    location.reload();
  }

  let offerKeys = null;

  // Offers the unfinished games the game lists (one a line: the journal's
  // name, a tab, and why it cannot be resumed when it cannot); wakes with the
  // line of the game to resume, or -1 for a new game. Games being played in
  // another tab are not offered: a notice says where they are.
  async function offerResume(list, wakeUpOnce) {
    let woken = false;
    const wakeUp = (v) => {
      if (!woken) wakeUpOnce(v);
      woken = true;
    };
    try {
      await offerGames(list, wakeUp);
    } catch (e) {
      wakeUp(-1);  // a new game rather than none
    }
  }

  async function offerGames(list, wakeUp) {
    const games = list.split('\n').filter((line) => line).map((line, index) => {
      const [name, why = ''] = line.split('\t');
      return {index, name, why};
    });
    const next = afterReload();
    const chosen = next && next.resume && games.find((g) => g.name === next.resume && !g.why);
    if ((next && next.newGame) || chosen || games.length === 0) {
      if (chosen) queue.length = 0;
      wakeUp(chosen ? chosen.index : -1);
      return;
    }
    const held = await heldElsewhere();
    for (const g of games.filter((g) => held.has(journalKey(g.name)))) {
      // TRANSLATORS: the date and time the game began.
      notice('elsewhere:' + g.name, pageText('Spelet som började %s spelas i en annan flik i den här webbläsaren.',
                                       begun(g.name)));
    }
    const offered = games.filter((g) => !held.has(journalKey(g.name)));
    if (offered.length === 0) {
      wakeUp(-1);
      return;
    }

    const answer = (index) => {
      offerKeys = null;
      run.offer = null;
      el('resume').hidden = true;
      // Keys typed before the offer were meant for a new game's title.
      if (index >= 0) {
        queue.length = 0;
        unshownKeyStamp = null;
      }
      canvas.focus();
      wakeUp(index);
    };
    const rows = el('resumegames');
    rows.textContent = '';
    for (const g of offered) {
      const row = document.createElement('li');
      const what = document.createElement('span');
      // TRANSLATORS: a kept game in the offer: the date and time it began,
      // then the date and time of its last key.
      what.textContent = pageText('Började %s, spelades senast %s', begun(g.name), lastPlayed(g.name)) +
                         (g.why ? ' — ' + pageText('Kan inte fortsättas: %s', g.why) : '');
      if (!g.why) {
        const resume = document.createElement('button');
        resume.type = 'button';
        resume.className = 'resume';
        resume.textContent = pageText('Fortsätt');
        resume.addEventListener('click', () => answer(g.index));
        row.append(resume);
      }
      const forget = document.createElement('button');
      forget.type = 'button';
      forget.textContent = pageText('Glöm');
      forget.addEventListener('click', () => {
        const sure = pageText('Glömma spelet som började %s? Det går inte att fortsätta efteråt.', begun(g.name));
        if (!window.confirm(sure)) return;
        forgetJournal(g.name);
        row.remove();
        run.offer = run.offer.filter((name) => name !== g.name);
        if (run.offer.length === 0) answer(-1);
        else rows.querySelector('button').focus();
      });
      row.append(what, forget);
      rows.append(row);
    }
    el('resumetext').textContent = offered.some((g) => !g.why)
      ? pageText('Ofullbordade spel som den här webbläsaren har sparat:')
      : pageText('Inget spel som den här webbläsaren har sparat kan fortsättas av den här versionen av sidan:');
    el('resumeno').onclick = () => answer(-1);
    run.offer = offered.map((g) => g.name);
    el('resume').hidden = false;
    const first = rows.querySelector('button.resume');
    (first || el('resumeno')).focus();
    // Enter takes the button that has the keyboard (the most recent game's
    // to begin with), Esc begins a new game, the arrows go from button to
    // button; nothing reaches the game.
    offerKeys = (e) => {
      const buttons = [...el('resume').querySelectorAll('button')];
      const at = buttons.indexOf(document.activeElement);
      if (e.key === 'Escape') {
        answer(-1);
      } else if (e.key === 'Enter') {
        (at >= 0 ? buttons[at] : first || el('resumeno')).click();
      } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        buttons[(at + (e.key === 'ArrowDown' ? 1 : buttons.length - 1)) % buttons.length].focus();
      } else if (e.key === 'Tab') {
        return true;  // the browser moves between the buttons
      }
      e.preventDefault();
      return true;
    };
  }

  // ---- Full screen, the bar's buttons and the page's words -----------------

  // The picture and what is said about it (notices, the offer) go to full
  // screen; the bar stays behind.
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  function say(id, text, title) {
    el(id).textContent = text;
    if (title) el(id).title = title;
  }
  say('fullscreen', pageText('Helskärm'), pageText('Helskärm (Alt+Enter)'));
  say('download', pageText('Ladda ner skrivarfilen'), pageText('Spara skrivarfilen med alla rapporter'));
  say('printlatest', pageText('Skriv ut senaste rapporten'),
      pageText('Skriv ut den senaste rapporten eller spara den som PDF'));
  say('clearprinter', pageText('Töm skrivarfilen'), pageText('Radera skrivarfilen som den här webbläsaren sparar'));
  say('newgame', pageText('Nytt spel'));
  say('resumegame', pageText('Fortsätt spelet'));
  say('kept', pageText('Spelet är sparat i den här webbläsaren. Det erbjuds igen när sidan öppnas nästa gång.'));
  say('resumeno', pageText('Nytt spel'));
  say('resumekeys', pageText('Enter: fortsätt det senaste · Esc: nytt spel'));
  canvas.setAttribute('aria-label', pageText('Vornadeli: spelets skärm, spelas med tangentbordet'));

  // A button gives the keyboard back to the game once it has done its work.
  function button(id, action) {
    el(id).addEventListener('click', (e) => {
      action();
      e.currentTarget.blur();
      canvas.focus();
    });
  }
  button('fullscreen', toggleFullscreen);
  button('download', downloadPrinter);
  button('printlatest', printLatest);
  button('clearprinter', clearPrinter);
  el('newgame').addEventListener('click', () => reloadFor({newGame: true}));
  el('resumegame').addEventListener('click', () => reloadFor({resume: run.journal}));

  document.addEventListener('keydown', onKeyDown);
  // Keys typed before this script ran, which the page's head kept.
  if (early.keys) {
    removeEventListener('keydown', early.onKey);
    for (const e of early.keys) onKeyDown(e);
  }
  // Another tab of the page printed or cleared the printer file.
  window.addEventListener('storage', (e) => {
    if (![STORE_PRINTER, STORE_REPORTS, null].includes(e.key) || !printer.kept) return;
    readKeptPrinter();
    showPrinter();
  });
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  if (window.ResizeObserver) new ResizeObserver(layout).observe(gameArea);

  // ---- Start-up ---------------------------------------------------------------

  function start(upperHalf) {
    toUnicode = Array.from(upperHalf);
    toUnicode.forEach((ch, i) => fromUnicode.set(ch.codePointAt(0), 128 + i));
    run.startedAt = performance.now();
    run.started = true;
    for (const e of typedAhead.splice(0)) queueKey(e);
    layout();
    canvas.focus();
  }

  function closeGraphics() {
    showTextScreen();
  }

  // A file the module's file system does not hold yet, in its root: made as a
  // new file, which the file system does without first failing to find it
  // (writeFile's way, a thrown error).
  const newFile = (path, bytes) => FS.createDataFile('/', path.slice(1), bytes, true, true);

  // The game speaks the page's language; the map picture and the kept
  // printer file go into the module's file system before it starts. A
  // picture that cannot be fetched is left out, and the game reports it as
  // it would a missing file.
  function preRun() {
    delete ENV.LANGUAGE;
    ENV.LANG = run.language + '.UTF-8';
    if (run.language !== 'sv') ENV.LANGUAGE = run.language;
    addRunDependency('vornadeli-map');
    (early.map || fetch('VORNADEL.I', {cache: 'no-cache'}).then((r) => (r.ok ? r.arrayBuffer() : null)))
      .then((buffer) => { if (buffer) newFile('/VORNADEL.I', new Uint8Array(buffer)); })
      .catch(() => {})
      .finally(() => removeRunDependency('vornadeli-map'));
    restorePrinter();
  }

  // The game ends, or never begins, with the reason on the text screen.
  function stop(why) {
    if (run.finished) return;
    saveIfChanged();
    run.finished = true;
    run.waiting = false;
    showTextScreen();
    textOut(why + '\n');
  }

  Module.preRun = (Module.preRun || []).concat([preRun]);
  // The program compiled as it arrived (from the page's head on), then made
  // an instance of with the imports of this script; not fetched at all when
  // the game cannot begin.
  Module.instantiateWasm = (imports, receive) => {
    if (run.errors.length) return {};
    const fromScratch = () => fetch('vornadeli.wasm').then((r) => {
      if (!r.ok) throw new Error('vornadeli.wasm: ' + r.status + ' ' + r.statusText);
      return r.arrayBuffer();
    }).then((bytes) => WebAssembly.compile(bytes));
    // A server that does not say application/wasm defeats the compiling as
    // it arrives: the program is then compiled once it is all there.
    (early.module || Promise.reject(new Error('not compiled early')))
      .catch(fromScratch)
      .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
      .catch((e) => stop(pageText('Spelet kunde inte läsas in: %s', String((e && e.message) || e))));
    return {};
  };
  if (run.errors.length) {
    Module.noInitialRun = true;
    el('newgame').hidden = true;
    stop(run.errors.join('\n'));
  }
  // A program that fails inside (it should not) says so instead of leaving a
  // picture that no longer answers.
  const stoppedUnexpectedly = (what) => stop(pageText('Spelet stannade oväntat: %s', what));
  Module.onAbort = stoppedUnexpectedly;
  // A fault of the module's code (a memory access out of bounds, say) in a
  // wake-up from a timer or a key is no abort: it reaches the window as an
  // uncaught error.
  window.addEventListener('error', (e) => {
    if (e.error instanceof WebAssembly.RuntimeError) stoppedUnexpectedly(String(e.error.message));
  });
  showPrinter();
  layout();

  return {start, finished, present, keyCount: () => queue.length,
          takeKey: () => { run.keysTaken++; run.lastKeyAt = performance.now(); return queue.shift(); },
          timeOfDayMs, textOut, closeGraphics, wait, offerResume, canShow: () => (pictureCtx ? 1 : 0),
          journalExists, journalWrite, journalTruncate, journalSize, journalBytes, journalList, journalLock,
          journalHold, journalStamp};
})();
