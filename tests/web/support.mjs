// What the browser test and the web benchmark share: a static server of their
// own, the system's chromium driven through its DevTools protocol, the game's
// keys typed as real key events, the canvas read back into a page, and the
// headless runner's pages read from its PNG files.

import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {extname, join, resolve, sep} from 'node:path';
import {inflateSync} from 'node:zlib';

export const Width = 720, Height = 348;

// puppeteer-core as `npm ci` put it into depsDir (never a browser download).
export function loadPuppeteer(depsDir) {
  return createRequire(resolve(depsDir, 'package.json'))('puppeteer-core');
}

// ---- The static server ----------------------------------------------------

const ContentTypes = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm'};

// Serves the files of folder on 127.0.0.1 at a free port the system picks;
// counts the bytes sent. Paths outside the folder are refused. delays holds
// the milliseconds a file's answer waits, by path (/vornadeli.wasm: 500), as
// on a slow network.
export async function serveFolder(folder, {delays = {}} = {}) {
  const root = resolve(folder);
  const stats = {bytes: 0, requests: []};
  const server = createServer((req, res) => {
    let path = '', file = '', body;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
      file = resolve(root, '.' + (path.endsWith('/') ? path + 'index.html' : path));
      if (!file.startsWith(root + sep) || !statSync(file).isFile()) throw new Error('not served');
      body = readFileSync(file);
    } catch (e) {
      res.writeHead(404, {'Content-Type': 'text/plain'});
      res.end('not found\n');
      return;
    }
    stats.bytes += body.length;
    stats.requests.push({path, bytes: body.length});
    setTimeout(() => answer(res, file, body), delays[path] || 0);
  });
  const answer = (res, file, body) => {
    res.writeHead(200, {'Content-Type': ContentTypes[extname(file)] || 'application/octet-stream',
                        'Content-Length': body.length, 'Cache-Control': 'no-store'});
    res.end(body);
  };
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {url: `http://127.0.0.1:${server.address().port}/`, stats,
          close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); })};
}

// ---- The browser ----------------------------------------------------------

export const PictureViewport = {width: 1440, height: 1080 + 32};  // the picture area and the bar

// Debian's chromium in headless mode, with a fresh profile of its own and
// nothing that reaches the network by itself.
// extraArgs: more switches, such as those that keep pages in the background
// running as in the foreground.
export async function launchChromium(puppeteer, executablePath = process.env.CHROMIUM || '/usr/bin/chromium',
                                     extraArgs = []) {
  const profile = mkdtempSync(join(tmpdir(), 'vornadeli-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--mute-audio', `--user-data-dir=${profile}`,
                ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath, args: [...args, 'about:blank'], ignoreDefaultArgs: true,
                                          pipe: true, defaultViewport: PictureViewport, timeout: 60000});
  const close = async () => {
    await browser.close().catch(() => {});
    rmSync(profile, {recursive: true, force: true});
  };
  return {browser, close};
}

// ---- Keys -------------------------------------------------------------------

const ScanKeys = {59: 'F1', 60: 'F2', 61: 'F3', 62: 'F4', 63: 'F5', 64: 'F6', 65: 'F7', 66: 'F8', 67: 'F9',
                  68: 'F10', 133: 'F11', 134: 'F12', 71: 'Home', 72: 'ArrowUp', 73: 'PageUp', 75: 'ArrowLeft',
                  77: 'ArrowRight', 79: 'End', 80: 'ArrowDown', 81: 'PageDown', 82: 'Insert', 83: 'Delete'};
const NamedCodes = {13: 'Enter', 27: 'Escape', 8: 'Backspace', 9: 'Tab'};

// Unicode of the code page 437 bytes 128 to 255.
export const Cp437Upper = Array.from(
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌' +
  '█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0');

export function decodeCp437(bytes) {
  let s = '';
  for (const b of bytes) s += b < 128 ? String.fromCharCode(b) : Cp437Upper[b - 128];
  return s;
}

// Types the key codes, one byte a key as the headless runner reads them, as
// the key presses that give them: a code 0 with its scan code is the key
// without a character, a byte of the upper half the character typed.
export async function typeCodes(page, cdp, codes) {
  for (let i = 0; i < codes.length; ++i) {
    const b = codes[i];
    if (b === 0) {
      const name = ScanKeys[codes[++i]];
      if (!name) throw new Error(`no key gives the scan code ${codes[i]}`);
      await page.keyboard.press(name);
    } else if (NamedCodes[b]) {
      await page.keyboard.press(NamedCodes[b]);
    } else if (b >= 1 && b <= 26) {
      await page.keyboard.down('Control');
      await page.keyboard.press(String.fromCharCode(96 + b));
      await page.keyboard.up('Control');
    } else if (b >= 32 && b < 127) {
      await page.keyboard.press(String.fromCharCode(b));
    } else if (b >= 128) {
      // A letter of a keyboard layout that puppeteer's own does not have.
      const ch = Cp437Upper[b - 128];
      await cdp.send('Input.dispatchKeyEvent', {type: 'keyDown', key: ch, text: ch, unmodifiedText: ch});
      await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', key: ch});
    } else {
      throw new Error(`no key gives the code ${b}`);
    }
  }
}

// Waits until the game has taken `taken` keys and waits for the next one with
// none queued, or has ended.
export async function waitForGame(page, taken, timeout = 30000) {
  await page.waitForFunction((n) => {
    const v = window.vornadeli;
    return v && (v.finished || (v.started && v.waiting && v.keysTaken === n && v.frames > 0));
  }, {timeout, polling: 10}, taken);
}

// ---- Pages ------------------------------------------------------------------

// The canvas read back into a 720 x 348 page of 0 and 1, with the whole
// factors it is drawn at; blocks that are not one even black or white are
// counted as uneven.
export async function readCanvas(page) {
  const r = await page.evaluate((W, H) => {
    const canvas = document.getElementById('screen');
    const fx = canvas.width / W, fy = canvas.height / H;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const bits = new Uint8Array(W * H);
    let uneven = 0;
    for (let y = 0; y < H; ++y) {
      for (let x = 0; x < W; ++x) {
        const first = data[((y * fy) * canvas.width + x * fx) * 4];
        for (let dy = 0; dy < fy; ++dy) {
          for (let dx = 0; dx < fx; ++dx) {
            const i = ((y * fy + dy) * canvas.width + x * fx + dx) * 4;
            if (data[i] !== first || data[i + 1] !== first || data[i + 2] !== first || data[i + 3] !== 255 ||
                (first !== 0 && first !== 255)) ++uneven;
          }
        }
        bits[y * W + x] = first === 255 ? 1 : 0;
      }
    }
    let s = '';
    for (let i = 0; i < bits.length; i += 8192) s += String.fromCharCode.apply(null, bits.subarray(i, i + 8192));
    return {fx, fy, uneven, bits: btoa(s)};
  }, Width, Height);
  return {fx: r.fx, fy: r.fy, uneven: r.uneven, pixels: new Uint8Array(Buffer.from(r.bits, 'base64'))};
}

// A grey PNG of any bit depth, as the headless runner writes its pages, read
// into one byte (0 or 1) a pixel.
export function readPngPage(file) {
  const png = readFileSync(file);
  let pos = 8, width = 0, height = 0, depth = 0, colour = 0;
  const idat = [];
  while (pos < png.length) {
    const length = png.readUInt32BE(pos), type = png.toString('latin1', pos + 4, pos + 8);
    const data = png.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      depth = data[8];
      colour = data[9];
      if (colour !== 0 || data[12] !== 0) throw new Error(`${file}: not a plain grey PNG`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = Math.ceil(width * depth / 8), bpp = Math.max(1, depth / 8);
  const out = new Uint8Array(width * height);
  let prev = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? line[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 0xff;
    }
    const max = (1 << depth) - 1;
    for (let x = 0; x < width; ++x) {
      const bit = x * depth, v = (line[bit >> 3] >> (8 - depth - (bit & 7))) & max;
      out[y * width + x] = v === max ? 1 : 0;
    }
    prev = line;
  }
  if (width !== Width || height !== Height) throw new Error(`${file}: ${width} x ${height}, not a page`);
  return out;
}

// A page as a plain PBM picture, for looking at a difference.
export function writePbm(file, pixels) {
  const rows = [];
  for (let y = 0; y < Height; ++y) rows.push(Array.from(pixels.subarray(y * Width, (y + 1) * Width)).join(''));
  writeFileSync(file, `P1\n${Width} ${Height}\n${rows.join('\n')}\n`);
}

// Where two pages differ: the number of pixels and the first one.
export function pageDifference(a, b) {
  let count = 0, first = -1;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) {
      if (first < 0) first = i;
      ++count;
    }
  }
  return count === 0 ? '' : `${count} pixels differ, the first at (${first % Width}, ${Math.floor(first / Width)})`;
}

// ---- The headless runner ------------------------------------------------

// Runs the headless runner on the codes from the start time; gives its exit
// status, its text screen, its printer bytes and both pages.
export function runHeadless(headless, folder, name, codes, time, language = null) {
  const keys = join(folder, `${name}.keys`), printer = join(folder, `${name}.printer`);
  const page0 = join(folder, `${name}-0.png`), page1 = join(folder, `${name}-1.png`);
  writeFileSync(keys, Buffer.from(codes));
  rmSync(printer, {force: true});
  // The language the page is asked for, or else the game's own Swedish,
  // whatever language the environment asks for.
  const env = {...process.env, LC_ALL: 'C'};
  delete env.LANGUAGE;
  if (language) {
    delete env.LC_ALL;
    env.LANGUAGE = language;
  }
  const r = spawnSync(headless, ['--keys', keys, '--time', time, '--printer', printer, '--page0', page0,
                                 '--page1', page1], {encoding: 'latin1', env});
  if (r.error) throw r.error;
  let printed = Buffer.alloc(0);
  try {
    printed = readFileSync(printer);
  } catch (e) {
    // nothing was printed
  }
  return {status: r.status, text: Buffer.from(r.stdout, 'latin1').toString('utf8'),
          errors: Buffer.from(r.stderr, 'latin1').toString('utf8'), printed,
          pages: [readPngPage(page0), readPngPage(page1)]};
}
