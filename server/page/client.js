// The table server's page: the form that makes a table, the lobby, and the
// game's screen drawn from the frames the server sends. The game itself runs
// on the server; this page only shows, and sends the keys typed here.
// window.vornadeliTable shows how the page stands, for tests and bug reports.
(function () {
  'use strict';
  const W = VornadeliScreen.W, H = VornadeliScreen.H, ROW = W / 8;
  const el = (id) => document.getElementById(id);

  // Unicode of the code page 437 bytes 128 to 255.
  const toUnicode = Array.from(
    'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌' +
    '█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0');
  const fromUnicode = new Map(toUnicode.map((ch, i) => [ch.codePointAt(0), 128 + i]));
  function toCp437(ch) {
    const c = ch.codePointAt(0);
    if (c >= 32 && c < 127) return c;
    return fromUnicode.has(c) ? fromUnicode.get(c) : null;
  }
  function decodeCp437(bytes) {
    let s = '';
    for (const b of bytes) s += b < 128 ? String.fromCharCode(b) : toUnicode[b - 128];
    return s.replace(/\r\n/g, '\n');
  }

  const run = {
    role: null, seat: 0, table: null, connected: false, phase: null,
    frames: 0, lastFrameAt: null, frameTimes: [],  // absolute times (ms) a frame was painted
    drawnTimes: [],                                   // and drawn into the canvas
    keysSent: 0, latencies: [], waiting: null,        // waiting: the game waits for a key, having taken keys                       // {key, painted}: a key typed here to the next frame painted
    printout: new Uint8Array(0), invites: null, closed: null, notices: [], reconnects: 0,
  };
  window.vornadeliTable = run;
  const now = () => performance.timeOrigin + performance.now();

  const match = /^\/t\/([a-z0-9-]{1,40})$/.exec(location.pathname);
  if (!match) return makeTableForm();
  const tableId = match[1];
  const token = location.hash.slice(1);

  // ---- Making a table -------------------------------------------------------

  function makeTableForm() {
    el('create').hidden = false;
    const players = el('players');
    function seatBoxes() {
      const span = el('computerseats');
      span.textContent = '';
      for (let s = 1; s <= Number(players.value); ++s) {
        const label = document.createElement('label');
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.id = 'computer' + s;
        label.append(box, ' the computer plays seat ' + s);
        span.append(label);
      }
    }
    players.addEventListener('change', seatBoxes);
    seatBoxes();
    el('create').addEventListener('submit', async (e) => {
      e.preventDefault();
      const computers = [];
      for (let s = 1; s <= Number(players.value); ++s) if (el('computer' + s).checked) computers.push(s);
      const body = {players: Number(players.value), computers, open: el('open').checked,
                    language: el('langen').checked ? 'en' : ''};
      el('make').disabled = true;
      try {
        const r = await fetch('/api/tables', {method: 'POST', headers: {'Content-Type': 'application/json'},
                                              body: JSON.stringify(body)});
        const answer = await r.json();
        if (!r.ok) throw new Error(answer.error || r.statusText);
        location.href = '/t/' + answer.id + '#' + answer.host;
      } catch (err) {
        el('createerror').textContent = String(err.message || err);
        el('make').disabled = false;
      }
    });
  }

  // ---- The picture ------------------------------------------------------------

  const gameArea = el('game'), canvas = el('screen'), ctx = canvas.getContext('2d');
  const picture = document.createElement('canvas');
  picture.width = W;
  picture.height = H;
  const pictureCtx = picture.getContext('2d');
  const image = pictureCtx.createImageData(W, H);
  const pixels = new Uint32Array(image.data.buffer);
  let keyStamp = null;

  function draw() {
    ctx.imageSmoothingEnabled = false;
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    if (run.frames > 0) ctx.drawImage(picture, 0, 0, canvas.width, canvas.height);
  }
  function layout() {
    if (!gameArea.hidden && VornadeliScreen.fit(gameArea, canvas)) draw();
  }

  // A frame: rows of the page, each its number (two bytes) and 90 bytes.
  function applyFrame(bytes) {
    let top = H, bottom = -1;
    for (let at = 1; at + 2 + ROW <= bytes.length; at += 2 + ROW) {
      const row = bytes[at] | (bytes[at + 1] << 8);
      if (row >= H) continue;
      top = Math.min(top, row);
      bottom = Math.max(bottom, row);
      for (let i = 0; i < ROW; ++i) {
        const b = bytes[at + 2 + i], base = row * W + i * 8;
        for (let k = 0; k < 8; ++k) pixels[base + k] = (b & (0x80 >> k)) ? 0xffffffff : 0xff000000;
      }
    }
    if (bottom < 0) return;
    pictureCtx.putImageData(image, 0, 0, 0, top, W, bottom - top + 1);
    run.frames++;
    draw();
    run.drawnTimes.push(now());
    if (run.drawnTimes.length > 2000) run.drawnTimes.shift();
    const stamp = keyStamp;
    keyStamp = null;
    requestAnimationFrame(() => {
      const painted = now();
      run.lastFrameAt = painted;
      run.frameTimes.push(painted);
      if (run.frameTimes.length > 2000) run.frameTimes.shift();
      if (stamp !== null) {
        run.latencies.push({key: stamp, painted});
        if (run.latencies.length > 1000) run.latencies.shift();
      }
    });
  }

  // ---- The printout -------------------------------------------------------

  function setPrintout(bytes) {
    run.printout = bytes;
    const pane = el('printer');
    pane.textContent = decodeCp437(bytes);
    pane.scrollTop = pane.scrollHeight;
    el('download').disabled = bytes.length === 0;
  }
  function appendPrintout(more) {
    const all = new Uint8Array(run.printout.length + more.length);
    all.set(run.printout);
    all.set(more, run.printout.length);
    setPrintout(all);
  }
  el('download').addEventListener('click', () => {
    const url = URL.createObjectURL(new Blob([run.printout], {type: 'application/octet-stream'}));
    const a = document.createElement('a');
    a.href = url;
    a.download = 'vornadeli-' + tableId + '-seat-' + run.seat + '.txt';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    canvas.focus();
  });

  // ---- What the page shows ------------------------------------------------

  function seatName(s) {
    const seat = run.table && run.table.seats[s - 1];
    return seat && seat.name ? seat.name + ' (seat ' + s + ')' : 'seat ' + s;
  }

  // The line outside the picture: whose key the game waits for.
  function statusLine(t) {
    const p = t.prompt, mine = run.role === 'seat' && p.owner === run.seat;
    const who = seatName(p.owner || p.player);
    switch (p.what) {
    case 'nothing': case 'title': case 'playercount': case 'name': return 'The game is being set up.';
    case 'homeland':
      if (p.typist === 'computer' || p.typist === 'standin') return 'The computer chooses a home land for ' + who + '.';
      return mine ? 'Your turn: choose your home land.' : who + ' chooses a home land.';
    case 'turn': {
      if (mine && p.typist === 'seat') return 'Your turn.';
      const seen = t.open ? '' : ' You see the map as the turn began.';
      if (p.typist === 'computer') return 'The computer plays ' + who + '.' + seen;
      if (p.typist === 'standin') return 'The computer plays for ' + who + '.' + seen;
      const away = t.seats[p.owner - 1] && !t.seats[p.owner - 1].connected ? ' (away: the game waits)' : '';
      return who + ' plays' + away + '.' + seen;
    }
    default: {
      if (p.typist === 'computer' || p.owner === 0) return 'The computer goes on.';
      if (mine) return 'Your key goes on.';
      const away = t.seats[p.owner - 1] && !t.seats[p.owner - 1].connected;
      if (away && run.role === 'host') return who + ' is away: your key goes on for them.';
      return 'A key from ' + who + ' goes on' + (away ? ' (away: the host may go on for them).' : '.');
    }
    }
  }

  function showLobby(t) {
    el('lobby').hidden = false;
    el('tableid').textContent = t.id;
    const rows = el('seats');
    rows.textContent = '';
    for (const seat of t.seats) {
      const tr = document.createElement('tr');
      const what = seat.computer ? 'the computer' : seat.name ? seat.name : '(nobody yet)';
      const here = seat.computer ? '' : seat.connected ? 'here' : seat.name ? 'away' : '';
      for (const text of ['Seat ' + seat.seat, what, here, run.role === 'seat' && run.seat === seat.seat ? '← you' : '']) {
        const td = document.createElement('td');
        td.textContent = text;
        tr.append(td);
      }
      rows.append(tr);
    }
    const waiting = t.seats.filter((s) => !s.computer && !s.name).length;
    el('lobbytext').textContent = t.phase !== 'lobby' ? '' : waiting > 0
      ? 'Waiting for ' + waiting + (waiting === 1 ? ' player' : ' players') + ' to take their seats.'
      : run.role === 'host' ? 'Every seat is taken: start the game when you are ready.' : 'Waiting for the host to start.';
    el('start').hidden = run.role !== 'host' || t.phase !== 'lobby';
    el('start').disabled = waiting > 0;
    el('join').hidden = run.role !== 'seat' || t.phase !== 'lobby';
  }

  function showInvites() {
    const list = el('invitelist');
    list.textContent = '';
    if (!run.invites) return;
    el('invites').hidden = false;
    const base = location.origin + '/t/' + tableId + '#';
    for (const [what, tok] of Object.entries(run.invites)) {
      const p = document.createElement('p');
      const label = what === 'spectator' ? 'Spectators: ' : 'Seat ' + what + ': ';
      const a = document.createElement('a');
      a.href = base + tok;
      a.className = 'link';
      a.textContent = base + tok;
      a.target = '_blank';
      a.rel = 'noopener';
      p.append(label, a);
      list.append(p);
    }
  }

  function showStandIns(t) {
    const span = el('standins');
    span.textContent = '';
    if (run.role !== 'host' || t.phase !== 'playing') return;
    for (const seat of t.seats) {
      if (seat.computer) continue;
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = seat.standIn ? 'Give ' + seatName(seat.seat) + ' back' : 'Computer plays ' + seatName(seat.seat);
      b.addEventListener('click', () => {
        send({t: 'standin', seat: seat.seat, on: !seat.standIn});
        canvas.focus();
      });
      span.append(b);
    }
  }

  function show(t) {
    run.table = t;
    run.phase = t.phase;
    const playing = t.phase === 'playing', over = t.phase === 'ended' || t.phase === 'failed';
    const lobby = t.phase === 'lobby';
    el('lobby').hidden = true;
    if (lobby) showLobby(t);
    const wasHidden = gameArea.hidden;
    gameArea.hidden = lobby;
    el('status').hidden = !playing;
    el('bar').hidden = lobby;
    el('printer').hidden = run.role !== 'seat' || lobby;
    el('download').hidden = run.role !== 'seat';
    if (playing) {
      const line = statusLine(t);
      el('status').textContent = line;
      el('status').className = line.startsWith('Your') ? 'yours' : '';
    }
    showStandIns(t);
    el('ended').hidden = !over;
    if (over) {
      el('endedtitle').textContent = t.message;
      el('text').textContent = t.text || '';
    }
    if (wasHidden && !gameArea.hidden) {
      layout();
      canvas.focus();
    }
  }

  function notice(text) {
    run.notices.push(text);
    el('notice').textContent = text;
    if (!el('lobby').hidden) el('lobbytext').textContent = text;
  }

  // ---- The connection ---------------------------------------------------

  let ws = null, backoff = 500, lastHeard = 0, finalWord = null;

  function send(message) {
    if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(message));
  }

  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    ws = new WebSocket(scheme + location.host + '/t/' + tableId + '/ws');
    ws.binaryType = 'arraybuffer';
    const me = ws;
    ws.onopen = () => {
      lastHeard = Date.now();
      me.send(JSON.stringify({t: 'hello', token}));
    };
    ws.onmessage = (e) => {
      lastHeard = Date.now();
      if (typeof e.data !== 'string') {
        const bytes = new Uint8Array(e.data);
        const kind = bytes[0];
        if (kind === 0x46) applyFrame(bytes);                   // F
        else if (kind === 0x52) appendPrintout(bytes.subarray(1));  // R
        else if (kind === 0x72) setPrintout(bytes.slice(1));        // r
        return;
      }
      const m = JSON.parse(e.data);
      if (m.t === 'welcome') {
        run.role = m.role;
        run.seat = m.seat;
        run.connected = true;
        backoff = 500;
        el('notice').textContent = '';
        show(m.table);
      } else if (m.t === 'table') {
        show(m);
      } else if (m.t === 'invites') {
        run.invites = m.tokens;
        showInvites();
      } else if (m.t === 'refused') {
        notice(m.why);
      } else if (m.t === 'closed') {
        finalWord = m.reason;
      } else if (m.t === 'waiting') {
        run.waiting = {keys: m.keys, serial: m.serial, at: now()};
      } else if (m.t === 'gamenotice') {
        el('notice').textContent = m.text;
      } else if (m.t === 'bell') {
        VornadeliScreen.bell();
      }
    };
    ws.onclose = (e) => {
      if (ws !== me) return;
      run.connected = false;
      // The server's own reasons end the page's tries; a network that
      // failed is tried again, ever more slowly.
      if (e.code >= 4000 || e.code === 1008 || e.code === 1009 || e.code === 1007) {
        run.closed = {code: e.code, reason: finalWord || e.reason};
        notice(run.closed.reason || 'The server closed the connection.');
        el('status').textContent = run.closed.reason || '';
        return;
      }
      run.reconnects++;
      notice('The connection to the server is lost; trying again…');
      setTimeout(connect, backoff);
      backoff = Math.min(backoff * 2, 10000);
    };
  }

  // For tests of a network that fails: the socket closed as a dropped
  // connection would close it.
  run.dropConnection = () => { if (ws) ws.close(); };

  // Pings both ways: the server pings this page, and a server that has said
  // nothing for twenty seconds is taken for gone.
  setInterval(() => {
    if (!ws || ws.readyState !== WebSocket.OPEN) return;
    if (Date.now() - lastHeard > 20000) ws.close();
    else send({t: 'ping'});
  }, 8000);

  // ---- Keys -------------------------------------------------------------------

  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement || e.target instanceof HTMLButtonElement) return;
    if (run.phase !== 'playing') return;
    const codes = VornadeliScreen.keyCodes(e, toCp437);
    if (codes === null) return;
    e.preventDefault();
    if (!ws || ws.readyState !== WebSocket.OPEN) return;  // keys typed while away are not kept
    send({t: 'key', k: codes});
    run.keysSent++;
    if (keyStamp === null) keyStamp = performance.timeOrigin + e.timeStamp;
  });
  el('joinbutton').addEventListener('click', () => send({t: 'name', name: el('name').value.trim()}));
  el('name').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') send({t: 'name', name: el('name').value.trim()});
  });
  el('start').addEventListener('click', () => send({t: 'start'}));
  window.addEventListener('resize', layout);
  if (window.ResizeObserver) new ResizeObserver(layout).observe(gameArea);

  if (!/^[0-9a-fA-F]{32}$/.test(token)) {
    el('lobby').hidden = false;
    el('lobbytext').textContent = 'This link holds no key to a seat of this table: ask the host for your seat\'s link.';
    return;
  }
  connect();
})();
