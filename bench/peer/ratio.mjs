// Joins the per-file times of bench/pipeline.cc (Google Benchmark JSON of its BM_File family)
// and of bench/peer/peer.mjs, and prints per mode, on the files that both translate: vesk's
// mean time per file, its throughput in MB/s of input, the peer's mean time per file, and
// vesk's speed relative to the peer's (peer time / vesk time; above 1 means vesk is faster).
//
// Usage: node bench/peer/ratio.mjs VESK_JSON PEER_JSON CORPUS_DIR [BOTH_LIST]
//   BOTH_LIST receives the files that both translate, as lines "MODE FILE" (the list of the
//   corpus passes: bench/pipeline.cc's BM_Pass and peer.mjs --pass).
// Or: node bench/peer/ratio.mjs --pass VESK_PASS_JSON PEER_PASS_JSON
//   prints per mode the time of one pass over the listed files, vesk's (BM_Pass) and the
//   peer's, and vesk's speed relative to the peer's.
// Or: node bench/peer/ratio.mjs --rounds DIR N
//   the same over N rounds, from DIR/vesk-R.json and DIR/peer-R.json (R = 1..N), in processor
//   time (BM_Pass's cpu_time, peer.mjs's cpu_passes): per mode the most warm-up passes either
//   side needed, and the median and range of the rounds' pass times and of their ratios (each
//   round's ratio is of that round's two passes).

import fs from "node:fs";
import path from "node:path";

const scale = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 };

if (process.argv[2] === "--rounds") {
    const dir = process.argv[3];
    const rounds = Number(process.argv[4]);
    const median = (xs) => {
        const s = [...xs].sort((a, b) => a - b);
        return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
    };
    const span = (xs, digits) =>
        `${median(xs).toFixed(digits)} (${Math.min(...xs).toFixed(digits)}-${Math.max(...xs).toFixed(digits)})`;
    const modes = {};
    for (let r = 1; r <= rounds; r++) {
        const vk = JSON.parse(fs.readFileSync(path.join(dir, `vesk-${r}.json`), "utf8"));
        const peer = JSON.parse(fs.readFileSync(path.join(dir, `peer-${r}.json`), "utf8"));
        for (const b of vk.benchmarks) {
            const m = /^BM_Pass\/([^/]+)$/.exec(b.name);
            if (!m || b.run_type === "aggregate" || b.error_occurred) continue;
            const pt = peer.cpu_passes[m[1]];
            if (pt == null) continue;
            const vt = b.cpu_time * scale[b.time_unit];
            const row = (modes[m[1]] ??= { files: b.files, vesk: [], peer: [], ratio: [], vw: [], pw: [] });
            row.vesk.push(vt / 1000);
            row.peer.push(pt / 1000);
            row.ratio.push(pt / vt);
            row.vw.push(b.warmup_passes);
            row.pw.push(peer.warmup[m[1]]);
        }
    }
    console.log(`corpus passes: ${rounds} rounds, each side warmed until its pass time settled; ` +
                "processor time, median (lowest-highest) of the rounds");
    const head = ["mode", "files", "warm-up passes vesk/peer", "vesk ms/pass", "peer ms/pass",
                  "vesk/peer speed"];
    const rows = Object.entries(modes).map(([mode, r]) => [
        mode, String(r.files), `${Math.max(...r.vw)} / ${Math.max(...r.pw)}`, span(r.vesk, 2),
        span(r.peer, 2), span(r.ratio, 2) + "x"]);
    const widths = head.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
    const line = (r) => r.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join("  ");
    console.log(line(head));
    for (const r of rows) console.log(line(r));
    process.exit(0);
}

if (process.argv[2] === "--pass") {
    const vk = JSON.parse(fs.readFileSync(process.argv[3], "utf8"));
    const peer = JSON.parse(fs.readFileSync(process.argv[4], "utf8"));
    console.log("corpus pass (the files both translate, all in one timed pass)");
    console.log("mode        files   vesk ms/pass   peer ms/pass   vesk/peer speed");
    for (const b of vk.benchmarks) {
        const m = /^BM_Pass\/([^/]+)$/.exec(b.name);
        if (!m || b.run_type === "aggregate" || b.error_occurred) continue;
        const vt = b.real_time * scale[b.time_unit];
        const pt = peer.passes[m[1]];
        if (pt == null) continue;
        console.log(`${m[1].padEnd(10)}  ${String(b.files).padStart(5)}  ` +
                    `${(vt / 1000).toFixed(2).padStart(13)}  ${(pt / 1000).toFixed(2).padStart(13)}  ` +
                    `${(pt / vt).toFixed(2).padStart(15)}x`);
    }
    process.exit(0);
}

const [vkPath, peerPath, corpus, bothPath] = process.argv.slice(2);
if (!corpus) {
    console.error("usage: node ratio.mjs VESK_JSON PEER_JSON CORPUS_DIR [BOTH_LIST]");
    process.exit(1);
}
const vk = JSON.parse(fs.readFileSync(vkPath, "utf8"));
const peer = JSON.parse(fs.readFileSync(peerPath, "utf8"));
const bothLines = [];

const vesk = {};
for (const b of vk.benchmarks) {
    const m = /^BM_File\/([^/]+)\/(.+)$/.exec(b.name);
    if (!m || b.run_type === "aggregate") continue;
    const [, mode, file] = m;
    vesk[mode] ??= {};
    vesk[mode][file] = b.error_occurred ? null : b.real_time * scale[b.time_unit];
}

const dirOf = (mode) => (mode === "spirv_wgsl" ? "spirv" : "wgsl");
const rows = [];
for (const mode of ["load", "wgsl_wgsl", "wgsl_spirv", "wgsl_hlsl", "spirv_wgsl"]) {
    const v = vesk[mode] ?? {};
    const p = peer.modes[mode] ?? {};
    let both = 0, vOnly = 0, pOnly = 0, vSum = 0, pSum = 0, bytes = 0;
    for (const file of new Set([...Object.keys(v), ...Object.keys(p)])) {
        const vt = v[file], pt = p[file];
        if (vt != null && pt != null) {
            both++;
            bothLines.push(`${mode} ${file}`);
            vSum += vt;
            pSum += pt;
            bytes += fs.statSync(path.join(corpus, dirOf(mode), file)).size;
        } else if (vt != null) {
            vOnly++;
        } else if (pt != null) {
            pOnly++;
        }
    }
    if (both === 0) continue;
    rows.push([mode, String(both), (vSum / both).toFixed(0), (bytes / vSum).toFixed(1),
               (pSum / both).toFixed(0), (pSum / vSum).toFixed(2) + "x",
               `${vOnly} / ${pOnly}`]);
}
const head = ["mode", "files", "vesk us/file", "vesk MB/s", "peer us/file", "vesk/peer speed",
              "only vesk / only peer"];
const widths = head.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
const line = (r) => r.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join("  ");
console.log(`peer: naga ${peer.version} (naga-wasm) in Node ${process.version}`);
console.log(line(head));
for (const r of rows) console.log(line(r));
if (bothPath) fs.writeFileSync(bothPath, bothLines.join("\n") + "\n");
