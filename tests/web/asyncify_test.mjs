// ui/web/asyncify.mjs on small modules written here: which functions it finds
// on the stack at a wait (direct calls, calls through the table by a constant
// and by a computed index, calls through invoke_SIG and its legalized
// wrapper, a handler nothing can set), and its check of a module that leaves
// one of them out.
//   node asyncify_test.mjs ASYNCIFY.mjs

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, test} from 'node:test';

const tool = process.argv[2];
const work = mkdtempSync(join(tmpdir(), 'vornadeli-asyncify-'));
after(() => rmSync(work, {recursive: true, force: true}));

// ---- A small module, written byte by byte -------------------------------------

const leb = (n) => {
  const out = [];
  do {
    let b = n & 0x7f;
    n >>>= 7;
    if (n) b |= 0x80;
    out.push(b);
  } while (n);
  return out;
};
const sleb = (n) => {
  const out = [];
  for (;;) {
    const b = n & 0x7f;
    n >>= 7;
    if ((n === 0 && !(b & 0x40)) || (n === -1 && (b & 0x40))) return [...out, b];
    out.push(b | 0x80);
  }
};
const text = (s) => [...leb(s.length), ...Buffer.from(s)];
const vec = (items) => [...leb(items.length), ...items.flat()];
const section = (id, bytes) => [id, ...leb(bytes.length), ...bytes];
const I32 = 0x7f;
const types = [[[], []], [[I32], []], [[I32, I32], []], [[I32], [I32]]];  // () (i32) (i32 i32) (i32)->i32
const [V, VI, VII, II] = [0, 1, 2, 3];
const op = {
  call: (f) => [0x10, ...leb(f)],
  callIndirect: (t) => [0x11, ...leb(t), 0],
  const: (k) => [0x41, ...sleb(k)],
  get: (l) => [0x20, ...leb(l)],
  state: [0x23, 0, 0x1a],  // reads global 0, Asyncify's state, as an instrumented function does
};

// Imports 0 to 2; the functions from 3 on; the table's index k holds the
// function table[k - 1]; data holds the indices dataWords, as a vtable would.
function writeModule(dir, {functions, table, dataWords, invoke = 'invoke_vi'}) {
  // Imported by the keys of the script's import object, as the link minifies them.
  const imports = [['web_wait', V, 'a'], [invoke, VII, 'b'], ['plain_import', V, 'c']];
  const all = [...imports.map(([name, type]) => ({name, type})), ...functions];
  const bytes = [0x00, 0x61, 0x73, 0x6d, 1, 0, 0, 0,
    ...section(1, vec(types.map(([p, r]) => [0x60, ...vec(p.map((t) => [t])), ...vec(r.map((t) => [t]))]))),
    ...section(2, vec(imports.map(([, type, key]) => [...text('a'), ...text(key), 0, ...leb(type)]))),
    ...section(3, vec(functions.map((f) => leb(f.type)))),
    ...section(4, vec([[0x70, 0, ...leb(table.length + 1)]])),
    ...section(5, vec([[0, 1]])),
    ...section(6, vec([[I32, 1, ...op.const(0), 0x0b]])),
    ...section(9, vec([[0, ...op.const(1), 0x0b, ...vec(table.map((f) => leb(f)))]])),
    ...section(10, vec(functions.map((f) => {
      const body = [0, ...f.code.flat(), 0x0b];
      return [...leb(body.length), ...body];
    }))),
    ...section(11, vec([[0, ...op.const(1024), 0x0b,
      ...vec(dataWords.flatMap((w) => [[w & 0xff], [(w >> 8) & 0xff], [(w >> 16) & 0xff], [w >>> 24]]))]])),
  ];
  writeFileSync(join(dir, 'vornadeli.wasm'), Buffer.from(bytes));
  // The symbol map writes a character that is not one of an identifier's
  // as \ and two hexadecimal digits.
  const escape = (s) => s.replace(/[^A-Za-z0-9_$:.<>*&]/g, (c) => '\\' + c.charCodeAt(0).toString(16).padStart(2, '0'));
  writeFileSync(join(dir, 'vornadeli.js.symbols'), all.map((f, i) => `${i}:${escape(f.name)}\n`).join(''));
  writeFileSync(join(dir, 'vornadeli.js'),
                'var asmLibraryArg={"a":web_wait,"b":invoke_vi,"c":plain_import};' +
                'function web_wait(){Asyncify.handleSleep(function(wakeUp){setTimeout(wakeUp,1)})}' +
                'function invoke_vi(index,a1){dynCall_vi(index,a1)}function plain_import(){}');
}

// The functions by name, each calling as its name says; table indices: 1
// Wait, 2 WaitsWithArg, 3 NoWaitTwoArgs, 4 WaitsOnlyInvoked, 5 NoWaitInvoked.
function functions({withSetter = false, uninstrumented = '', legalized = false} = {}) {
  const fs = [
    {name: 'Wait()', type: V, code: [op.call(0)]},                                  // 3
    {name: 'Direct()', type: V, code: [op.call(3)]},                                // 4
    {name: 'TableConstant()', type: V, code: [op.const(1), op.callIndirect(V)]},    // 5
    {name: 'TableComputed(int)', type: VI, code: [op.get(0), op.get(0), op.callIndirect(VI)]},  // 6
    {name: 'TableComputedOtherType(int)', type: VI,
     code: [op.get(0), op.get(0), op.get(0), op.callIndirect(VII)]},                // 7
    {name: 'InvokeConstant()', type: V, code: [op.const(4), op.const(0), op.call(1)]},  // 8
    {name: 'InvokeNoWait()', type: V, code: [op.const(5), op.const(0), op.call(1)]},    // 9
    {name: 'dynCall_vi', type: VII, code: [op.get(1), op.get(0), op.callIndirect(VI)]},  // 10
    {name: 'WaitsWithArg(int)', type: VI, code: [op.call(3)]},                      // 11
    {name: 'NoWaitTwoArgs(int, int)', type: VII, code: []},                         // 12
    {name: 'WaitsOnlyInvoked(int)', type: VI, code: [op.call(3)]},                  // 13
    {name: 'NoWaitInvoked(int)', type: VI, code: [op.call(2)]},                     // 14
    {name: 'operator new(unsigned long)', type: II, code: [op.get(0), op.callIndirect(V), op.get(0)]},  // 15
    {name: 'asyncify_start_unwind', type: V, code: [op.const(1), [0x24, 0]]},       // 16
    {name: 'Plain()', type: V, code: [op.call(2)]},                                 // 17
  ];
  if (withSetter) fs.push({name: 'std::set_new_handler(void (*)())', type: VI, code: []});
  if (legalized) {
    // The link's wrapper of an invoke whose values are legalized (64-bit ones
    // in pairs), called with the function's index as invoke_SIG is.
    const wrapper = 3 + fs.length;
    fs.push({name: 'legalfunc$invoke_vi', type: VII, code: [op.get(0), op.get(1), op.call(1)]},
            {name: 'InvokeLegalized()', type: V, code: [op.const(4), op.const(0), op.call(wrapper)]});
  }
  for (const f of fs)
    if (f.name !== 'asyncify_start_unwind' && f.name !== uninstrumented) f.code = [op.state, ...f.code];
  return fs;
}
const table = [3, 11, 12, 13, 14];
const dataWords = [1, 2, 3];  // Wait, WaitsWithArg and NoWaitTwoArgs are used as values; 4 and 5 only invoked

function run(command, dir) {
  const out = join(dir, 'list.txt');
  const r = spawnSync(process.execPath, [tool, command, join(dir, 'vornadeli.js'), out], {encoding: 'utf8'});
  // Asyncify's list: names at commas, those with commas between brackets whole.
  const names = [];
  if (command === 'list' && r.status === 0) {
    let name = '', depth = 0;
    for (const part of readFileSync(out, 'utf8').split(',')) {
      name = name ? `${name},${part}` : part;
      for (const c of part) depth += '(<'.includes(c) ? 1 : ')>'.includes(c) ? -1 : 0;
      if (depth === 0) {
        names.push(name);
        name = '';
      }
    }
  }
  return {...r, names: names.sort()};
}

function moduleIn(name, options = {}) {
  const dir = join(work, name);
  rmSync(dir, {recursive: true, force: true});
  spawnSync('mkdir', ['-p', dir]);
  writeModule(dir, {functions: functions(options), table, dataWords,
                    invoke: options.legalized ? 'legalimport$invoke_vi' : 'invoke_vi'});
  return dir;
}

test('lists the functions that can be on the stack at a wait, and no others', () => {
  const r = run('list', moduleIn('plain'));
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.names, ['Direct()', 'InvokeConstant()', 'TableComputed(int)', 'TableConstant()', 'Wait()',
                             'WaitsOnlyInvoked(int)', 'WaitsWithArg(int)', 'dynCall_vi'].sort());
});

test('follows a call through the legalized invoke as through invoke_SIG itself', () => {
  const r = run('list', moduleIn('legalized', {legalized: true}));
  assert.equal(r.status, 0, r.stderr);
  assert.ok(r.names.includes('InvokeLegalized()'), r.names.join('\n'));
  assert.ok(r.names.includes('legalfunc$invoke_vi'), r.names.join('\n'));
});

test('follows the new-handler only when something can set it', () => {
  const r = run('list', moduleIn('setter', {withSetter: true}));
  assert.equal(r.status, 0, r.stderr);
  assert.ok(r.names.includes('operator new(unsigned long)'), r.names.join('\n'));
});

test('passes a module that instruments them all, refuses and removes one that leaves one out', () => {
  const whole = moduleIn('whole');
  assert.equal(run('check', whole).status, 0);
  const short = moduleIn('short', {uninstrumented: 'WaitsOnlyInvoked(int)'});
  const r = run('check', short);
  assert.equal(r.status, 1);
  assert.match(r.stderr, /not instrumented[\s\S]*WaitsOnlyInvoked\(int\)/);
  assert.deepEqual(['vornadeli.js', 'vornadeli.wasm', 'vornadeli.js.symbols'].filter((f) => existsSync(join(short, f))), []);
  // A function off every wait may stay as it is.
  assert.equal(run('check', moduleIn('extra', {uninstrumented: 'Plain()'})).status, 0);
});
