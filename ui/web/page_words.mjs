// The page's own texts of a compiled catalogue (those of the context "page")
// as a JavaScript object literal, the Swedish text to its forms (one, or one
// a plural form), for catalogues.cmake at build time:
//   node page_words.mjs CATALOGUE.mo
// The page then finds its words at once instead of decoding the catalogue
// while it loads. A file that is not a whole catalogue fails the build.

import {readFileSync} from 'node:fs';

const file = process.argv[2];
const bytes = readFileSync(file);
const Magic = 0x950412de;
const little = bytes.readUInt32LE(0) === Magic;
if (!little && bytes.readUInt32BE(0) !== Magic) throw new Error(`${file}: not a compiled catalogue`);
const word = (at) => (little ? bytes.readUInt32LE(at) : bytes.readUInt32BE(at));
const decoder = new TextDecoder('utf-8', {fatal: true});
const text = (table, i) => {
  const length = word(table + 8 * i), at = word(table + 8 * i + 4);
  if (at + length > bytes.length) throw new Error(`${file}: a text past the end`);
  return decoder.decode(bytes.subarray(at, at + length));
};
const Context = 'page\x04';
const texts = {};
for (let i = 0, count = word(8); i < count; ++i) {
  const id = text(word(12), i);
  if (id.startsWith(Context)) texts[id.slice(Context.length).split('\0')[0]] = text(word(16), i).split('\0');
}
process.stdout.write(JSON.stringify(texts));
