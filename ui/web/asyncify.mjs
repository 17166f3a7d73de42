// Which functions of the browser build's module can be on the stack when the
// game waits (an import whose script hands control back to the browser with
// Asyncify.handleSleep: web_wait, the offer to resume, a journal's lock,
// fd_sync), so that Asyncify instruments those and no others; and a check of
// the finished module that every one of them is instrumented, since one left
// out would go wrong at its first wait.
//
//   node asyncify.mjs list  DIR/vornadeli.js OUT.txt
//   node asyncify.mjs check DIR/vornadeli.js
//
// Each reads the link's three outputs: the script, the module (.wasm beside
// it) and the symbol map (.js.symbols, from --emit-symbol-map: the name of
// every function by its index). list writes the names as Asyncify's only-list
// takes them, separated by commas; check fails, naming every function left
// out, and then removes the script, the module and the map, so that no build serves
// them.
//
// The calls are followed as the module makes them: a direct call to its
// callee; a call through the table whose index is a constant to that
// function; a call through a computed index to every function of its type
// that the module uses as a value anywhere (in its data, or a constant
// stored, passed or returned), since a function pointer can come from
// nowhere else (the table is filled once, at instantiation, and never
// changed: the reader refuses a module that changes it); a call through
// invoke_SIG (the way an object built with exceptions calls a function that
// may throw; with 64-bit values through the module's wrapper
// legalfunc$invoke_SIG of the import legalimport$invoke_SIG) to the module's
// dynCall_SIG and the function it calls through the table. Two indirect calls are known to go nowhere here and are not
// followed: operator new's call of the new-handler and std::terminate's call
// of the terminate handler, each only while nothing in the module can set
// that handler (std::set_new_handler, std::set_terminate absent).

import {readFileSync, rmSync, writeFileSync} from 'node:fs';

// ---- Reading the module --------------------------------------------------------

class Reader {
  constructor(bytes, at = 0, end = bytes.length) {
    this.b = bytes;
    this.at = at;
    this.end = end;
  }
  byte() {
    if (this.at >= this.end) throw new Error('the module ends inside a section');
    return this.b[this.at++];
  }
  u32() {
    let result = 0, shift = 0, b;
    do {
      b = this.byte();
      result += (b & 0x7f) * 2 ** shift;
      shift += 7;
    } while (b & 0x80);
    return result;
  }
  // A signed number: only skipped, or small enough for a JavaScript number.
  s64() {
    let result = 0, shift = 0, b;
    do {
      b = this.byte();
      if (shift < 49) result += (b & 0x7f) * 2 ** shift;
      shift += 7;
    } while (b & 0x80);
    if (shift < 49 && (b & 0x40)) result -= 2 ** shift;
    return result;
  }
  s64big() {
    let result = 0n, shift = 0n, b;
    do {
      b = this.byte();
      result |= BigInt(b & 0x7f) << shift;
      shift += 7n;
    } while (b & 0x80);
    if (b & 0x40) result -= 1n << shift;
    return result;
  }
  skip(n) {
    this.at += n;
    if (this.at > this.end) throw new Error('the module ends inside a section');
  }
  name() {
    const n = this.u32();
    const s = new TextDecoder().decode(this.b.subarray(this.at, this.at + n));
    this.skip(n);
    return s;
  }
}

function valueTypes(r) {
  const types = [];
  for (let n = r.u32(); n > 0; --n) types.push(r.byte());
  return types;
}

// The module's code is read instruction by instruction with the values on
// the operand stack followed as far as they are constants, so that a call
// through invoke_SIG or call_indirect whose function is a constant goes to
// that function alone, and so that the table's indices the code uses as
// values (stored, passed, returned: what a function pointer can be) are
// known. Where control flow joins, every constant still on the stack counts
// as such a value.
const Unknown = {k: undefined};
const unaryOps = new Set([0x45, 0x50, 0x67, 0x68, 0x69, 0x79, 0x7a, 0x7b]);
for (let op = 0x8b; op <= 0x91; ++op) unaryOps.add(op);
for (let op = 0x99; op <= 0x9f; ++op) unaryOps.add(op);
for (let op = 0xa7; op <= 0xc4; ++op) unaryOps.add(op);
const binaryOps = new Set();
for (const [a, b] of [[0x46, 0x4f], [0x51, 0x66], [0x6a, 0x78], [0x7c, 0x8a], [0x92, 0x98], [0xa0, 0xa6]])
  for (let op = a; op <= b; ++op) binaryOps.add(op);
const widening = new Set([0xac, 0xad]);  // i64.extend_i32_s and _u keep a pointer's bits

class Body {
  constructor(m) {
    this.m = m;
    this.calls = [];          // {f, first}: first, the constant first operand, if it is one
    this.indirect = [];       // {type, index}: index, the constant table index, if it is one
    this.pointers = new Set();  // constants used as values
    this.globalsRead = new Set();
    this.globalsSet = [];     // {global, value}
    this.stack = [];
  }
  push(v = Unknown) { this.stack.push(v); }
  pop() { return this.stack.length ? this.stack.pop() : Unknown; }
  use(v) { if (v.k !== undefined) this.pointers.add(v.k); }
  popUsed(n) { for (let i = 0; i < n; ++i) this.use(this.pop()); }
  pop2() { this.pop(); this.pop(); }
  join() {
    for (const v of this.stack) this.use(v);
    this.stack.length = 0;
  }
  call(f) {
    const t = this.m.types[this.m.functionTypes[f]], args = [];
    for (let i = 0; i < t.params.length; ++i) args.unshift(this.pop());
    const invoke = this.m.invokes.has(f);
    args.forEach((v, i) => { if (!(invoke && i === 0)) this.use(v); });
    this.calls.push({f, first: invoke ? args[0]?.k : undefined});
    for (let i = 0; i < t.results.length; ++i) this.push();
  }
}

// One instruction: its immediates read, its operands taken and its results
// pushed.
function instruction(r, b) {
  const op = r.byte();
  if (op === 0x02 || op === 0x03 || op === 0x04) {  // block, loop, if
    if (op === 0x04) b.pop();
    b.join();
    const t = r.b[r.at];
    if (t === 0x40 || (t >= 0x7b && t <= 0x7f) || t === 0x70 || t === 0x6f) r.skip(1);
    else r.s64();
  } else if (op === 0x00 || op === 0x05 || op === 0x0b || op === 0x0f) {
    b.join();
  } else if (op === 0x01) {
    // nop
  } else if (op === 0x0c) {
    r.u32();
    b.join();
  } else if (op === 0x0d) {
    r.u32();
    b.pop();
    b.join();
  } else if (op === 0x0e) {
    for (let n = r.u32() + 1; n > 0; --n) r.u32();
    b.pop();
    b.join();
  } else if (op === 0x10) {
    b.call(r.u32());
  } else if (op === 0x11) {
    const type = r.u32();
    if (r.u32() !== 0) throw new Error('an indirect call through a second table');
    const index = b.pop(), t = b.m.types[type];
    b.popUsed(t.params.length);
    b.indirect.push({type, index: index.k});
    for (let i = 0; i < t.results.length; ++i) b.push();
  } else if (op === 0x12 || op === 0x13) {
    throw new Error('a tail call, which this reader does not follow');
  } else if (op === 0x1a) {
    b.pop();
  } else if (op === 0x1b || op === 0x1c) {
    if (op === 0x1c) valueTypes(r);
    b.pop();
    b.popUsed(2);
    b.push();
  } else if (op === 0x20) {
    r.u32();
    b.push();
  } else if (op === 0x21) {
    r.u32();
    b.popUsed(1);
  } else if (op === 0x22) {
    r.u32();
    b.popUsed(1);
    b.push();
  } else if (op === 0x23) {
    b.globalsRead.add(r.u32());
    b.push();
  } else if (op === 0x24) {
    const g = r.u32(), v = b.pop();
    b.use(v);
    b.globalsSet.push({global: g, value: v.k});
  } else if (op === 0x25) {
    r.u32();
    b.pop();
    b.push();
  } else if (op === 0x26) {
    throw new Error('the module changes its table (table.set)');
  } else if (op >= 0x28 && op <= 0x35) {
    r.u32();
    r.u32();
    b.pop();
    b.push();
  } else if (op >= 0x36 && op <= 0x3e) {
    r.u32();
    r.u32();
    b.popUsed(1);
    b.pop();
  } else if (op === 0x3f) {
    r.skip(1);
    b.push();
  } else if (op === 0x40) {
    r.skip(1);
    b.pop();
    b.push();
  } else if (op === 0x41) {
    b.push({k: r.s64()});
  } else if (op === 0x42) {
    // A 64-bit constant may hold two pointers stored at once.
    const v = BigInt.asUintN(64, BigInt(r.s64big()));
    b.pointers.add(Number(v & 0xffffffffn));
    b.pointers.add(Number(v >> 32n));
    b.push();
  } else if (op === 0x43) {
    r.skip(4);
    b.push();
  } else if (op === 0x44) {
    r.skip(8);
    b.push();
  } else if (unaryOps.has(op)) {
    if (widening.has(op)) b.popUsed(1);
    else b.pop();
    b.push();
  } else if (binaryOps.has(op)) {
    b.pop2();
    b.push();
  } else if (op === 0xd0) {
    r.skip(1);
    b.push();
  } else if (op === 0xd1) {
    b.pop();
    b.push();
  } else if (op === 0xd2) {
    throw new Error('the module takes the address of a function at run time (ref.func)');
  } else if (op === 0xfc) {
    const sub = r.u32();
    if (sub <= 7) {  // saturating conversions
      b.pop();
      b.push();
    } else if (sub === 8) {  // memory.init
      r.u32();
      r.skip(1);
      b.popUsed(3);
    } else if (sub === 9 || sub === 13) {  // data.drop, elem.drop
      r.u32();
    } else if (sub === 10) {  // memory.copy
      r.skip(2);
      b.popUsed(3);
    } else if (sub === 11) {  // memory.fill
      r.skip(1);
      b.popUsed(3);
    } else {
      throw new Error(`the module changes or grows its table (0xfc ${sub})`);
    }
  } else {
    throw new Error(`an instruction this reader does not follow (0x${op.toString(16)})`);
  }
}

// The module: its types, the type of every function (imports first), the
// table's functions by index, the bodies read as above, and the 32-bit words
// of its memory's data at every 4-byte boundary (where a pointer would be).
// invoke_SIG, and the same legalized for 64-bit values (an import of the
// script's legalimport$invoke_SIG behind the module's legalfunc$invoke_SIG).
const invokeName = /^(legalimport\$)?invoke_/;
const invokeSignature = (name) => name.replace(/^(legalimport|legalfunc)\$/, '').slice('invoke_'.length);

function readModule(file, names) {
  const bytes = readFileSync(file);
  if (bytes.readUInt32LE(0) !== 0x6d736100 || bytes.readUInt32LE(4) !== 1) throw new Error(`${file}: not a module`);
  const m = {types: [], functionTypes: [], imported: 0, importFields: [], bodies: [], table: [], invokes: new Set(),
             dataWords: new Set()};
  const r = new Reader(bytes, 8);
  while (r.at < bytes.length) {
    const id = r.byte(), size = r.u32(), s = new Reader(bytes, r.at, r.at + size);
    r.skip(size);
    if (id === 1) {
      for (let n = s.u32(); n > 0; --n) {
        if (s.byte() !== 0x60) throw new Error('a type that is no function type');
        m.types.push({params: valueTypes(s), results: valueTypes(s)});
      }
    } else if (id === 2) {
      for (let n = s.u32(); n > 0; --n) {
        s.name();
        const field = s.name(), kind = s.byte();
        if (kind === 0) {
          m.importFields.push(field);
          if (invokeName.test(names.get(m.functionTypes.length) || '')) m.invokes.add(m.functionTypes.length);
          m.functionTypes.push(s.u32());
        } else if (kind === 1 || kind === 2) {
          if (kind === 1) s.skip(1);
          const flags = s.u32();
          s.u32();
          if (flags & 1) s.u32();
        } else if (kind === 3) {
          s.skip(2);
        } else {
          throw new Error('an import of an unknown kind');
        }
      }
      m.imported = m.functionTypes.length;
    } else if (id === 3) {
      for (let n = s.u32(); n > 0; --n) {
        // The module's own wrapper of a legalized invoke_SIG (64-bit values
        // in pairs) is called as the invoke itself is: its first value the
        // function's index in the table.
        if (/^legalfunc\$invoke_/.test(names.get(m.functionTypes.length) || '')) m.invokes.add(m.functionTypes.length);
        m.functionTypes.push(s.u32());
      }
    } else if (id === 9) {
      for (let n = s.u32(); n > 0; --n) {
        if (s.u32() !== 0) throw new Error('a table segment of a form this reader does not follow');
        if (s.byte() !== 0x41) throw new Error('a table segment at an offset that is no constant');
        const offset = s.s64();
        if (s.byte() !== 0x0b) throw new Error('a table segment at an offset that is no constant');
        for (let k = s.u32(), at = offset; k > 0; --k, ++at) m.table[at] = s.u32();
      }
    } else if (id === 10) {
      for (let n = s.u32(); n > 0; --n) {
        const size = s.u32(), end = s.at + size, c = new Reader(bytes, s.at, end);
        s.skip(size);
        for (let k = c.u32(); k > 0; --k) {
          c.u32();
          c.byte();
        }
        const body = new Body(m);
        while (c.at < end) instruction(c, body);
        delete body.stack;
        m.bodies.push(body);
      }
    } else if (id === 11) {
      for (let n = s.u32(); n > 0; --n) {
        const flags = s.u32();
        if (flags === 1) throw new Error('a passive data segment, whose place this reader cannot know');
        if (flags === 2) s.u32();
        if (s.byte() !== 0x41) throw new Error('a data segment at an offset that is no constant');
        const offset = s.s64();
        if (s.byte() !== 0x0b) throw new Error('a data segment at an offset that is no constant');
        const length = s.u32(), at = s.at;
        s.skip(length);
        for (let a = (offset + 3) & ~3; a + 4 <= offset + length; a += 4) m.dataWords.add(bytes.readUInt32LE(at + a - offset));
      }
    }
  }
  if (m.bodies.length + m.imported !== m.functionTypes.length) throw new Error(`${file}: functions and bodies differ`);
  return m;
}

// The imports whose script can hand control back to the browser: the
// functions the script's import object names whose bodies call
// Asyncify.handleSleep or Asyncify.handleAsync.
function sleepingImports(script, m) {
  const js = readFileSync(script, 'utf8');
  const table = /var asmLibraryArg=\{([^}]*)\}/.exec(js);
  if (!table) throw new Error(`${script}: no import object (asmLibraryArg)`);
  const byKey = new Map(table[1].split(',').map((entry) => {
    const [key, value] = entry.split(':');
    return [key.replace(/"/g, ''), value];
  }));
  const sleeps = (name) => {
    const at = js.indexOf(`function ${name}(`);
    if (at < 0) return false;
    let depth = 0, i = js.indexOf('{', at);
    const from = i;
    for (; i < js.length; ++i) {
      if (js[i] === '{') ++depth;
      else if (js[i] === '}' && --depth === 0) break;
    }
    return /Asyncify\.handle(Sleep|Async)\(/.test(js.slice(from, i));
  };
  const found = [];
  m.importFields.forEach((key, f) => {
    const name = byKey.get(key);
    if (name === undefined) throw new Error(`${script}: the module imports ${key}, which the import object lacks`);
    if (sleeps(name)) found.push(f);
  });
  return found;
}

function readSymbols(file) {
  const names = new Map();
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const at = line.indexOf(':');
    // The map writes a character of the name that is not one of an
    // identifier's as \ and two hexadecimal digits.
    if (at > 0) names.set(Number(line.slice(0, at)), line.slice(at + 1).replace(/\\([0-9a-f]{2})/g,
                                                                           (_, h) => String.fromCharCode(parseInt(h, 16))));
  }
  return names;
}

// ---- The functions that can be on the stack at a wait ----------------------------

const sameType = (a, b) => a.params.join() === b.params.join() && a.results.join() === b.results.join();

function waitingFunctions(m, names, seeds) {
  const nameOf = (f) => names.get(f) ?? `function ${f}`;
  const byName = new Map();
  for (const [f, n] of names) byName.set(n, f);
  const absent = (prefix) => ![...names.values()].some((n) => n.startsWith(prefix));
  // Indirect calls known to go nowhere in this module.
  const quiet = new Set();
  const handlers = [['operator new', 'std::set_new_handler'], ['std::terminate', 'std::set_terminate'],
                    ['std::__terminate', 'std::set_terminate']];
  for (const [f, n] of names)
    for (const [caller, setter] of handlers)
      if (f >= m.imported && (n === caller + '()' || n.startsWith(caller + '(')) && absent(setter)) quiet.add(f);

  // The functions of the table whose index the module uses as a value (in
  // its data, or a constant stored, passed or returned): the only ones an
  // indirect call through a computed index can reach.
  const pointers = new Set(m.dataWords);
  for (const body of m.bodies) for (const k of body.pointers) pointers.add(k);
  const reachable = [];
  m.table.forEach((f, k) => { if (f !== undefined && pointers.has(k)) reachable.push(f); });
  const ofType = (t) => reachable.filter((f) => sameType(m.types[m.functionTypes[f]], t));
  // The type of the function invoke_SIG calls: SIG's first letter the result,
  // the others the parameters (i, j, f, d: i32, i64, f32, f64; v: none).
  const code = {i: 0x7f, j: 0x7e, f: 0x7d, d: 0x7c};
  const sigType = (invoke) => {
    const sig = invokeSignature(nameOf(invoke));
    if (!/^[vijfd][ijfd]*$/.test(sig)) throw new Error(`${nameOf(invoke)}: a signature this reader does not know`);
    return {params: [...sig.slice(1)].map((c) => code[c]), results: sig[0] === 'v' ? [] : [code[sig[0]]]};
  };

  // The callees of every function. A call through invoke_SIG goes out to the
  // page's script, which calls the module's dynCall_SIG, which calls the
  // function through the table: a call with a constant function goes to that
  // function alone (through dynCall_SIG, which is on the stack too), one with
  // a computed function to every function of the type the module uses as a
  // value. dynCall_SIG is called from the page's script for these calls
  // alone.
  const callees = new Map();
  const edge = (f, g) => (callees.get(f) || callees.set(f, new Set()).get(f)).add(g);
  const dynCallOf = (invoke) => {
    const sig = invokeSignature(nameOf(invoke));
    const f = byName.get('dynCall_' + sig) ?? byName.get('legalstub$dynCall_' + sig);
    if (f === undefined) throw new Error(`${nameOf(invoke)} is imported but the module has no dynCall_${sig}`);
    return f;
  };
  const dynCalls = new Set();
  for (const f of m.invokes) dynCalls.add(dynCallOf(f));
  // A legalized dynCall_SIG (64-bit values in pairs) calls the plain one.
  for (const [f, n] of names) if (n.startsWith('dynCall_') && f >= m.imported) dynCalls.add(f);
  const calledAt = (k) => {
    const g = m.table[k];
    if (g === undefined) throw new Error(`a call through the table's index ${k}, which holds no function`);
    return g;
  };
  for (let i = 0; i < m.bodies.length; ++i) {
    const f = m.imported + i, body = m.bodies[i];
    callees.set(f, callees.get(f) || new Set());
    for (const {f: g, first} of body.calls) {
      if (!m.invokes.has(g)) {
        edge(f, g);
        continue;
      }
      const dynCall = dynCallOf(g);
      if (first !== undefined) {
        edge(f, calledAt(first));
        edge(dynCall, calledAt(first));
      } else if (!quiet.has(f)) {
        edge(f, dynCall);
        for (const h of ofType(sigType(g))) edge(dynCall, h);
      }
    }
    if (dynCalls.has(f)) continue;  // its indirect call is the invokes' above
    for (const {type, index} of body.indirect) {
      if (index !== undefined) edge(f, calledAt(index));
      else if (!quiet.has(f)) for (const g of ofType(m.types[type])) edge(f, g);
    }
  }

  // Backwards from the waiting imports.
  const callers = new Map();
  for (const [f, to] of callees) for (const g of to) (callers.get(g) || callers.set(g, []).get(g)).push(f);
  const waiting = new Set(seeds);
  const queue = [...seeds];
  if (queue.length === 0) throw new Error('the module imports nothing that waits');
  while (queue.length) {
    const g = queue.pop();
    for (const f of callers.get(g) || [])
      if (!waiting.has(f)) {
        waiting.add(f);
        queue.push(f);
      }
  }
  return [...waiting].filter((f) => f >= m.imported).sort((a, b) => a - b);
}

// ---- The commands ---------------------------------------------------------------

const [command, script, out] = process.argv.slice(2);
const wasm = script.replace(/\.js$/, '.wasm'), symbols = script + '.symbols';
const names = readSymbols(symbols), m = readModule(wasm, names);
if (names.size !== m.functionTypes.length) throw new Error(`${symbols} does not name the functions of ${wasm}`);
const waiting = waitingFunctions(m, names, sleepingImports(script, m));
if (command === 'list') {
  // Asyncify reads the list split at commas, a name with commas between
  // brackets joined again, and a name with '*' as a pattern in which '*'
  // stands for any text (the pointer types of C++ names). A name it would
  // read otherwise, or a pattern its matcher cannot take, is refused here
  // rather than mistaken there.
  const all = [...names.values()];
  const lines = waiting.map((f) => {
    const n = names.get(f);
    let depth = 0, lowest = 0;
    for (const c of n) {
      depth += '(<[{'.includes(c) ? 1 : ')>]}'.includes(c) ? -1 : 0;
      lowest = Math.min(lowest, depth);
    }
    if (depth !== 0 || lowest < 0) throw new Error(`Asyncify cannot be given the name ${n}`);
    for (let at = n.indexOf('*'); at >= 0; at = n.indexOf('*', at + 1))
      if (all.some((other) => other.length === at && n.startsWith(other)))
        throw new Error(`Asyncify cannot match the name ${n} beside ${n.slice(0, at)}`);
    return n;
  });
  writeFileSync(out, lines.join(','));
} else if (command === 'check') {
  // Asyncify's state is the global its start of unwinding sets to 1; every
  // instrumented function reads it.
  const start = [...names].find(([f, n]) => n === 'asyncify_start_unwind' && f >= m.imported);
  if (!start) throw new Error(`${wasm}: no asyncify_start_unwind: not built with Asyncify`);
  const set = m.bodies[start[0] - m.imported].globalsSet.find((g) => g.value === 1);
  if (!set) throw new Error(`${wasm}: asyncify_start_unwind sets no state`);
  const missing = waiting.filter((f) => !m.bodies[f - m.imported].globalsRead.has(set.global));
  if (missing.length) {
    console.error(`${wasm}: these functions can be on the stack at a wait but are not instrumented by Asyncify:`);
    for (const f of missing) console.error('  ' + names.get(f));
    rmSync(script, {force: true});
    rmSync(wasm, {force: true});
    rmSync(symbols, {force: true});
    process.exit(1);
  }
} else {
  throw new Error(`unknown command ${command}: list or check`);
}
