// Parses every Mermaid block of the given Markdown files with Mermaid's own parser, in a DOM
// made by jsdom; prints each failure with its file and first line and exits 1 when any failed.
// Usage: node check-diagrams.mjs MODULES_DIR FILE...
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [modules, ...files] = process.argv.slice(2);
const require = createRequire(path.join(modules, "package.json"));
const { JSDOM } = require("jsdom");
const dom = new JSDOM("<!DOCTYPE html><body></body>");
globalThis.window = dom.window;
globalThis.document = dom.window.document;
for (const name of ["DOMParser", "Element", "HTMLElement", "Node", "navigator"])
    if (!(name in globalThis)) globalThis[name] = dom.window[name];
const mermaid = (await import(pathToFileURL(require.resolve("mermaid")).href)).default;
mermaid.initialize({ startOnLoad: false });

let blocks = 0;
let failures = 0;
for (const file of files) {
    const lines = readFileSync(file, "utf8").split("\n");
    for (let i = 0; i < lines.length; ++i) {
        if (lines[i].trim() !== "```mermaid") continue;
        const start = i + 1;
        let end = start;
        while (end < lines.length && lines[end].trim() !== "```") ++end;
        const text = lines.slice(start, end).join("\n");
        ++blocks;
        try {
            await mermaid.parse(text);
        } catch (error) {
            ++failures;
            const message = String(error && error.message ? error.message : error);
            console.error(`${file}:${start + 1}: diagram does not parse: ${message}`);
        }
        i = end;
    }
}
console.log(`${blocks} diagram(s) checked, ${failures} failed`);
process.exit(failures ? 1 : 0);
