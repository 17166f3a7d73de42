// The page around the game, bundled in front of the compiled module: the
// canvas, the keys, the clock, the text screen, and the printer file kept in
// the browser's storage. The game's C++ side calls the functions of
// VornadeliPage (web_backend.cpp); window.vornadeli shows how the run stands,
// for tests and bug reports.

var VornadeliPage = (function () {
  'use strict';
  const W = 720, H = 348;
  const DAY_MS = 24 * 3600 * 1000;
  const PRINTER_PATH = '/LPT1.TXT';
  const STORE_PRINTER = 'vornadeli.printer';
  const STORE_REPORTS = 'vornadeli.printer.reports';

  const el = (id) => document.getElementById(id);
  const gameArea = el('game'), canvas = el('screen'), ctx = canvas.getContext('2d', {willReadFrequently: true});
  const picture = document.createElement('canvas');
  picture.width = W;
  picture.height = H;
  // A browser that draws no canvas leaves the game nothing to show on.
  const pictureCtx = ctx ? picture.getContext('2d') : null;
  const image = pictureCtx ? pictureCtx.createImageData(W, H) : null;
  const pixels = image ? new Uint32Array(image.data.buffer) : null;

  // How the run stands.
  const run = {
    started: false,
    waiting: false,      // the game waits for a key and none is queued
    keysQueued: 0,       // keys that reached the queue
    keysTaken: 0,        // keys the game has read
    lastKeyAt: null,     // performance.now() when the game read the last key
    frames: 0,           // pictures shown
    visiblePage: -1,
    startedAt: null,     // performance.now() when the game started
    firstFrameAt: null,  // performance.now() when its first picture was shown
    latencies: [],       // the last 1000 {key, drawn, painted}: a key event's time stamp, its picture drawn, painted
    finished: false,
    exitCode: null,
    text: '',            // the text screen
    printerBytes: 0,
    reports: 0,
    error: null,
    offer: null,         // the journal offered for resuming, while the offer is open
    passedOver: '',      // the journals kept that cannot be played, named in the offer
  };
  window.vornadeli = run;

  const queue = [];
  let wakeForKey = null;
  let unshownKeyStamp = null;
  let fixedStartMs = null;
  let clockBase = null;
  const fromUnicode = new Map();
  let toUnicode = [];

  // ---- The start time of day from the address: ?time=HH:MM:SS[.CC] -------
  const timeParam = new URLSearchParams(location.search).get('time');
  if (timeParam !== null) {
    const m = /^(\d{1,2}):(\d{1,2}):(\d{1,2})(?:\.(\d{1,2}))?$/.exec(timeParam);
    const [hh, mm, ss, cc] = m ? m.slice(1).map((v) => Number(v || 0)) : [];
    if (!m || hh > 23 || mm > 59 || ss > 59) {
      run.error = 'Bad time of day in the address: ' + timeParam + ' (use ?time=HH:MM:SS or HH:MM:SS.CC)';
    } else {
      fixedStartMs = ((hh * 60 + mm) * 60 + ss) * 1000 + cc * 10;
    }
  }

  // ---- The language from the address: ?lang=en -----------------------------
  // Without it the game follows the browser's first language, as the window
  // build follows the locale: a language without a catalogue (Swedish among
  // them) gives the game's own Swedish texts.
  const langParam = new URLSearchParams(location.search).get('lang');
  let language = null;
  if (langParam !== null) {
    if (/^[A-Za-z]{2,3}(?:[_-][A-Za-z0-9]{2,8})?$/.test(langParam)) language = langParam.replace('-', '_');
    else if (!run.error) run.error = 'Bad language in the address: ' + langParam + ' (use ?lang=en, for example)';
  }

  // ---- The picture ----------------------------------------------------------

  // The 4:3 picture, letter-boxed in the game's area. The canvas holds the page
  // upscaled by whole factors, so every pixel is an even block; the browser
  // fits that smoothly to the picture's size.
  function layout() {
    const w = gameArea.clientWidth, h = gameArea.clientHeight;
    if (w <= 0 || h <= 0) return;
    let dw, dh;
    if (w * 3 >= h * 4) {
      dh = h;
      dw = Math.floor(h * 4 / 3);
    } else {
      dw = w;
      dh = Math.floor(w * 3 / 4);
    }
    const ratio = window.devicePixelRatio || 1;
    const fx = Math.max(1, Math.floor(dw * ratio / W)), fy = Math.max(1, Math.floor(dh * ratio / H));
    canvas.style.width = dw + 'px';
    canvas.style.height = dh + 'px';
    canvas.style.left = Math.floor((w - dw) / 2) + 'px';
    canvas.style.top = Math.floor((h - dh) / 2) + 'px';
    if (canvas.width !== W * fx || canvas.height !== H * fy) {
      canvas.width = W * fx;
      canvas.height = H * fy;
    }
    draw();
  }

  function draw() {
    if (!ctx) return;
    ctx.imageSmoothingEnabled = false;
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    if (run.frames > 0) ctx.drawImage(picture, 0, 0, canvas.width, canvas.height);
  }

  function present(pointer, page) {
    if (!image) return;
    const src = HEAPU8.subarray(pointer, pointer + W * H);
    for (let i = 0; i < W * H; ++i) pixels[i] = src[i] ? 0xffffffff : 0xff000000;
    pictureCtx.putImageData(image, 0, 0);
    run.frames++;
    run.visiblePage = page;
    draw();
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

  const NAMED_KEYS = {
    Enter: [13], Escape: [27], Backspace: [8], Tab: [9],
    F1: [0, 59], F2: [0, 60], F3: [0, 61], F4: [0, 62], F5: [0, 63], F6: [0, 64], F7: [0, 65], F8: [0, 66],
    F9: [0, 67], F10: [0, 68], F11: [0, 133], F12: [0, 134],
    Home: [0, 71], ArrowUp: [0, 72], PageUp: [0, 73], ArrowLeft: [0, 75], ArrowRight: [0, 77], End: [0, 79],
    ArrowDown: [0, 80], PageDown: [0, 81], Insert: [0, 82], Delete: [0, 83],
  };

  function toCp437(ch) {
    const c = ch.codePointAt(0);
    if (c >= 32 && c < 127) return c;
    return fromUnicode.has(c) ? fromUnicode.get(c) : null;
  }

  // The game's codes of a key event, as the window build gives them; null for
  // a key that is not the game's (the browser keeps it).
  function keyCodes(e) {
    if (Object.prototype.hasOwnProperty.call(NAMED_KEYS, e.key)) return NAMED_KEYS[e.key];
    if (e.metaKey) return null;
    if (e.ctrlKey && !e.altKey) return /^[a-zA-Z]$/.test(e.key) ? [e.key.toLowerCase().charCodeAt(0) - 96] : null;
    const chars = Array.from(e.key);
    if (chars.length !== 1) return null;  // Shift, Dead and the like
    const b = toCp437(chars[0]);
    return b === null ? null : [b];
  }

  function onKeyDown(e) {
    if (!run.started || run.finished) return;
    if (resumeAnswer) {
      // Enter resumes, Esc begins a new game; nothing reaches the game.
      if (e.key === 'Enter' || e.key === 'Escape') resumeAnswer(e.key === 'Enter');
      e.preventDefault();
      return;
    }
    if (e.target instanceof HTMLButtonElement) return;  // a button of the bar keeps its keys
    if (e.key === 'Enter' && e.altKey) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    const codes = keyCodes(e);
    if (codes === null) return;
    e.preventDefault();
    for (const c of codes) queue.push(c);
    run.keysQueued += codes.length;
    if (unshownKeyStamp === null) unshownKeyStamp = e.timeStamp;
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
      wakeUp();
    };
    const timer = setTimeout(finish, milliseconds);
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

  // ---- The bell -------------------------------------------------------------

  let audio = null;
  function bell() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator(), gain = audio.createGain();
      tone.frequency.value = 800;
      gain.gain.value = 0.1;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
    } catch (e) {
      // No sound to be had: the bell stays silent.
    }
  }

  // ---- The text screen ------------------------------------------------------

  function textOut(s) {
    if (s.includes('\x07')) {
      bell();
      s = s.split('\x07').join('');
    }
    run.text += s;
    el('text').textContent = run.text;
    // What the game writes while its picture is shown (a journal that cannot
    // be kept, say) is shown beside it too.
    if (!gameArea.hidden && s.trim()) el('notice').textContent = s.trim();
  }

  function showTextScreen() {
    gameArea.hidden = true;
    el('textscreen').hidden = false;
  }

  function finished(exitCode) {
    saveIfChanged();
    run.finished = true;
    run.waiting = false;
    run.exitCode = exitCode;
    showTextScreen();
    el('exitcode').textContent = 'Exit code ' + exitCode;
  }

  // ---- The printer file, kept in the browser's storage ---------------------

  // bytes and reports: the kept printer file and where each report in it
  // begins; gameFileSize: how much of the game's own printer file (in the
  // module's file system) is kept already.
  // kept: the storage took the last save (otherwise the reports are kept in
  // the page alone, until it is left).
  const printer = {bytes: new Uint8Array(0), reports: [], gameFileSize: 0, kept: true};
  const PRINTER_FULL = 'The browser keeps no more of the printer file: download it before leaving the page.';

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
    FS.writeFile(PRINTER_PATH, printer.bytes);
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
      if (el('notice').textContent === PRINTER_FULL) el('notice').textContent = '';
    } catch (e) {
      printer.kept = false;
      el('notice').textContent = PRINTER_FULL;
    }
    showPrinter();
  }

  function showPrinter() {
    run.printerBytes = printer.bytes.length;
    run.reports = printer.reports.length;
    el('printerstatus').textContent = printer.bytes.length === 0 ? 'Printer file empty'
        : 'Printer file: ' + printer.reports.length + (printer.reports.length === 1 ? ' report, ' : ' reports, ')
          + printer.bytes.length + ' bytes';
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
    if (!window.confirm('Erase every report kept in the printer file of this browser?')) return;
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

  // 1 when stored, 0 when the storage refused it.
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
      return 0;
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

  // Holds the journal's lock while the page lives; wakes with 0 when another
  // tab still holds it after two seconds (a page being reloaded lets go of it
  // as it goes). Without the browser's locks there is nothing to hold.
  function journalLock(name, wakeUp) {
    let answered = false;
    const answer = (v) => { if (!answered) { answered = true; wakeUp(v); } };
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

  // ---- The offer to resume a game ------------------------------------------

  let resumeAnswer = null;

  // "New game" after a game has ended reloads the page for a new game, which
  // the offer does not stand in the way of.
  const NEW_GAME = 'vornadeli.newgame';

  // name: the journal of the game to offer, or none when only journals that
  // cannot be played are kept; passedOver: those, one a line with the reason.
  function offerResume(name, keys, passedOver, wakeUp) {
    let asked = null;
    try {
      asked = sessionStorage.getItem(NEW_GAME);
      sessionStorage.removeItem(NEW_GAME);
    } catch (e) {
      // Without the session's storage the offer is made.
    }
    if (asked) {
      wakeUp(0);
      return;
    }
    const m = /^(\d{4}-\d{2}-\d{2})-(\d{2})(\d{2})(\d{2})/.exec(name);
    const when = m ? `${m[1]} ${m[2]}:${m[3]}:${m[4]}` : name;
    run.offer = name || null;
    run.passedOver = passedOver;
    el('resumetext').textContent = name
      ? `An unfinished game, begun ${when}, is kept in this browser (${keys} keys).`
      : 'No game kept in this browser can be resumed by this version of the page:';
    el('resumepassed').textContent = passedOver;
    el('resumepassed').hidden = !passedOver;
    el('resumeyes').hidden = !name;
    el('resume').hidden = false;
    resumeAnswer = (yes) => {
      resumeAnswer = null;
      run.offer = null;
      el('resume').hidden = true;
      canvas.focus();
      wakeUp(yes && name ? 1 : 0);
    };
    el(name ? 'resumeyes' : 'resumeno').focus();
  }
  el('resumeyes').addEventListener('click', () => resumeAnswer && resumeAnswer(true));
  el('resumeno').addEventListener('click', () => resumeAnswer && resumeAnswer(false));

  // ---- Full screen and the bar's buttons -----------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (gameArea.requestFullscreen) gameArea.requestFullscreen().catch(() => {});
  }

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
  el('newgame').addEventListener('click', () => {
    try {
      sessionStorage.setItem(NEW_GAME, '1');
    } catch (e) {
      // The page offers the unfinished game again.
    }
    location.reload();
  });

  document.addEventListener('keydown', onKeyDown);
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
    layout();
    canvas.focus();
  }

  function closeGraphics() {
    showTextScreen();
  }

  // The map picture and the kept printer file go into the module's file
  // system before the game starts. A picture that cannot be fetched is left
  // out, and the game reports it as it would a missing file.
  function preRun() {
    if (language) {
      ENV.LANGUAGE = language;
      ENV.LANG = language + '.UTF-8';  // so that no "C" locale hides it
    }
    addRunDependency('vornadeli-map');
    fetch('VORNADEL.I', {cache: 'no-cache'})
      .then((r) => (r.ok ? r.arrayBuffer() : null))
      .then((buffer) => { if (buffer) FS.writeFile('/VORNADEL.I', new Uint8Array(buffer)); })
      .catch(() => {})
      .finally(() => removeRunDependency('vornadeli-map'));
    restorePrinter();
  }

  if (run.error) {
    Module.noInitialRun = true;
    run.finished = true;
    textOut(run.error + '\n');
    showTextScreen();
  }
  Module.preRun = (Module.preRun || []).concat([preRun]);
  // A program that fails inside (it should not) says so instead of leaving a
  // picture that no longer answers.
  function stoppedUnexpectedly(what) {
    if (run.finished) return;
    saveIfChanged();
    run.finished = true;
    run.waiting = false;
    textOut('The game stopped unexpectedly: ' + what + '\n');
    showTextScreen();
  }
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
          timeOfDayMs, textOut, closeGraphics, wait, offerResume, canShow: () => (image ? 1 : 0),
          journalExists, journalWrite, journalTruncate, journalSize, journalBytes, journalList, journalLock};
})();
