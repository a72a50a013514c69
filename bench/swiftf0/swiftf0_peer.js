// Runs the pitch model over raw float32 mono 16000 Hz samples in the detector's
// chunks (1875 frames, 11 frames before, 2560 samples after) through
// onnxruntime-node, and prints the seconds each full pass took, one per line.
// Usage: node swiftf0_peer.js MODEL SAMPLES.f32 THREADS PASSES
const fs = require('fs');
const ort = require('onnxruntime-node');

async function main() {
  const [model, samplesPath, threads, passes] = process.argv.slice(2);
  const bytes = fs.readFileSync(samplesPath);
  const audio = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
  const session = await ort.InferenceSession.create(model, {
    intraOpNumThreads: Number(threads),
    executionMode: 'sequential',
    extra: {session: {intra_op: {allow_spinning: '0'}}},
  });
  const n = audio.length;
  const total = Math.max(1, Math.floor(n / 256));
  const fmin = new ort.Tensor('float32', new Float32Array([46.875]), []);
  const fmax = new ort.Tensor('float32', new Float32Array([2093.75]), []);
  for (let pass = 0; pass < Number(passes); ++pass) {
    const start = process.hrtime.bigint();
    let frames = 0;
    for (let s = 0; s < total; s += 1875) {
      const context = Math.max(s - 11, 0);
      const end = s + 1875 < total ? Math.min(n, 256 * (s + 1875) + 2560) : n;
      const chunk = audio.subarray(256 * context, end);
      const out = await session.run({audio: new ort.Tensor('float32', chunk, [1, chunk.length]), fmin, fmax});
      frames += out.pitch.data.length;
    }
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    if (frames === 0) throw new Error('no frames');
    console.log(seconds.toFixed(6));
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
