// Joins the per-file times of bench/pipeline.cc (Google Benchmark JSON of its BM_File family)
// and of bench/peer/peer.mjs, and prints per mode, on the files that both translate: vesk's
// mean time per file, its throughput in MB/s of input, the peer's mean time per file, and
// vesk's speed relative to the peer's (peer time / vesk time; above 1 means vesk is faster).
//
// Usage: node bench/peer/ratio.mjs VESK_JSON PEER_JSON CORPUS_DIR

import fs from "node:fs";
import path from "node:path";

const [vkPath, peerPath, corpus] = process.argv.slice(2);
if (!corpus) {
    console.error("usage: node ratio.mjs VESK_JSON PEER_JSON CORPUS_DIR");
    process.exit(1);
}
const vk = JSON.parse(fs.readFileSync(vkPath, "utf8"));
const peer = JSON.parse(fs.readFileSync(peerPath, "utf8"));

const scale = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 };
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
