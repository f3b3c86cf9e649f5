// node's own fetch cannot read a file path: without it the wasm is read
// from the disk beside volley.js.
var fetch = undefined;
// For the benchmark: the size of the linear memory at exit, which is its
// peak (it only grows).
if (process.env.VOLLEY_WASM_MEMORY_OUT) {
  Module.onExit = function () {
    require('fs').writeFileSync(process.env.VOLLEY_WASM_MEMORY_OUT, String(wasmMemory.buffer.byteLength));
  };
}
