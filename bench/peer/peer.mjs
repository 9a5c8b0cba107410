// Times a peer compiler (the npm package naga-wasm, WebAssembly in Node) on the shared corpora,
// in the modes of bench/pipeline.cc, after warm-up. The peer is a yardstick only: it is called
// through its published API and nothing else.
//
// Usage: node bench/peer/peer.mjs [--corpus DIR] [--min-ms N] [--mode NAME]... [--pass LIST]
// Prints one JSON object: {"version": ..., "modes": {MODE: {FILE: microseconds or null}}},
// null for a file that the peer does not translate.
// With --pass, LIST is a file of lines "MODE FILE": the listed files of each mode are timed in
// one pass instead, after warm-up passes until the pass's processor time settles, and the object
// is {"version": ..., "passes": {MODE: microseconds per pass}, "cpu_passes": {MODE: processor
// microseconds per pass}, "warmup": {MODE: warm-up passes}}.
//
// Install first: (cd bench/peer && npm ci)

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import * as naga from "naga-wasm";

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
let corpus = path.resolve(here, "../../../shared/corpus");
let minMs = 50;
const only = [];
let passList = null;
for (let i = 0; i < args.length; i++) {
    if (args[i] === "--corpus") corpus = args[++i];
    else if (args[i] === "--min-ms") minMs = Number(args[++i]);
    else if (args[i] === "--mode") only.push(args[++i]);
    else if (args[i] === "--pass") passList = args[++i];
    else {
        console.error(`unknown argument ${args[i]}`);
        process.exit(1);
    }
}

/// Parses and validates, runs `write` when given, and frees every handle.
function translate(parse, source, write) {
    const module = parse(source);
    try {
        const info = naga.validate(module);
        try {
            return write ? write(module, info) : info;
        } finally {
            info.free();
        }
    } finally {
        module.free();
    }
}

const modes = {
    load: { dir: "wgsl", run: (src) => translate(naga.parseWgsl, src, null) },
    wgsl_spirv: {
        dir: "wgsl",
        run: (src) => translate(naga.parseWgsl, src, (m, i) => naga.writeSpirv(m, i)),
    },
    wgsl_hlsl: {
        dir: "wgsl",
        run: (src) => translate(naga.parseWgsl, src, (m, i) => naga.writeHlsl(m, i)),
    },
    wgsl_wgsl: {
        dir: "wgsl",
        run: (src) => translate(naga.parseWgsl, src, (m, i) => naga.writeWgsl(m, i)),
    },
    spirv_wgsl: {
        dir: "spirv",
        run: (words) => translate(naga.parseSpirv, words, (m, i) => naga.writeWgsl(m, i)),
    },
};

function inputs(dir) {
    const full = path.join(corpus, dir);
    const suffix = dir === "wgsl" ? ".wgsl" : ".spv";
    return fs
        .readdirSync(full)
        .filter((name) => name.endsWith(suffix))
        .sort()
        .map((name) => {
            const bytes = fs.readFileSync(path.join(full, name));
            const source =
                dir === "wgsl"
                    ? bytes.toString("utf8")
                    : new Uint32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
            return { name, source };
        });
}

/// @returns the mean microseconds of one translation, or null when it fails
function time(run, source) {
    try {
        run(source);
    } catch {
        return null;
    }
    // Warm-up: a tenth of the measuring time, at least three runs.
    let start = performance.now();
    for (let n = 0; n < 3 || performance.now() - start < minMs / 10; n++) run(source);
    let count = 0;
    start = performance.now();
    let elapsed = 0;
    do {
        run(source);
        count++;
        elapsed = performance.now() - start;
    } while (elapsed < minMs || count < 5);
    return (elapsed * 1000) / count;
}

/// @returns the processor time of the process so far (all its threads, user and system), in
/// microseconds: a pass's time stays its own when other processes share the core
function cpuMicros() {
    const { user, system } = process.cpuUsage();
    return user + system;
}

/// Runs `pass` until its processor time settles (the WebAssembly code of the peer reaches full speed only
/// after some dozens of passes): at least 30 passes, then until the median of the last 10 passes
/// is no more than 2% below the median of the 10 before them, at most 1000 passes (the same
/// rule as bench/pipeline.cc).
/// @returns the number of passes run
function warmUp(pass) {
    const times = [];
    const median = (end) => times.slice(end - 10, end).sort((a, b) => a - b)[5];
    while (times.length < 1000) {
        const start = cpuMicros();
        pass();
        times.push(cpuMicros() - start);
        const n = times.length;
        if (n >= 30 && n % 10 === 0 && median(n) >= 0.98 * median(n - 10)) break;
    }
    return times.length;
}

if (passList !== null) {
    const listed = {};
    for (const line of fs.readFileSync(passList, "utf8").split("\n")) {
        const [mode, file] = line.trim().split(/\s+/);
        if (mode && file) (listed[mode] ??= new Set()).add(file);
    }
    const out = { version: naga.nagaVersion, passes: {}, cpu_passes: {}, warmup: {} };
    for (const [mode, names] of Object.entries(listed)) {
        const { dir, run } = modes[mode];
        const files = inputs(dir).filter(({ name }) => names.has(name));
        const pass = () => {
            for (const { source } of files) run(source);
        };
        const warmup = warmUp(pass);
        let count = 0;
        const start = performance.now();
        const cpuStart = cpuMicros();
        let elapsed = 0;
        do {
            pass();
            count++;
            elapsed = performance.now() - start;
        } while (elapsed < minMs || count < 5);
        out.passes[mode] = (elapsed * 1000) / count;
        out.cpu_passes[mode] = (cpuMicros() - cpuStart) / count;
        out.warmup[mode] = warmup;
    }
    console.log(JSON.stringify(out));
    process.exit(0);
}

const out = { version: naga.nagaVersion, modes: {} };
for (const [mode, { dir, run }] of Object.entries(modes)) {
    if (only.length > 0 && !only.includes(mode)) continue;
    const files = inputs(dir);
    // Warm-up of the whole mode first, so that the WebAssembly code is optimized before any
    // file is timed.
    for (let pass = 0; pass < 3; pass++) {
        for (const { source } of files) {
            try {
                run(source);
            } catch {
                // a file the peer does not translate; it is reported as null below
            }
        }
    }
    const times = {};
    for (const { name, source } of files) times[name] = time(run, source);
    out.modes[mode] = times;
}
console.log(JSON.stringify(out));
