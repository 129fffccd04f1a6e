// Zub web player: the page side of a web export. Fetches the web player module
// (zub_web.wasm) and the game data, starts the game inside the module, forwards
// input, plays the module's mixed sound and draws each frame with WebGPU from the
// command buffer the module writes into its memory.
"use strict";

// Filled by the export for signed builds; null loads the plain game pack.
const ZUB_TRUST = null;

// Command codes of the frame buffer (no command has the code 4).
const OP = Object.freeze({ GEOMETRY: 1, FREE_GEOMETRY: 2, TEXTURE: 3, FRAME: 5, DRAW: 6, END: 7, POST: 8 });
// Draw pipelines.
const PASS = Object.freeze({ OPAQUE: 0, BLENDED: 1, SPRITE: 2, TERRAIN: 3 });
// Format of the scene target while post-processing.
const HDR = "rgba16float";
const DRAW_STRIDE = 256;
const DRAW_BYTES = 128;
const FRAME_BYTES = 640;
const SAMPLES = 4;

const MESH_STRIDE = 32;
const TERRAIN_STRIDE = 44;
const PASS_BYTES = 256;
const ALL_INDICES = 0xffffffff;

// ---------------------------------------------------------------------------
// Command buffer

// Reads one frame's command buffer: uploads go to `sink` as they come, the rest is
// returned ({ clear, uniforms, post, draws }). Views point into `memory`, valid
// until the next call into the module.
function readCommands(memory, ptr, len, sink) {
  const view = new DataView(memory, ptr, len);
  const bytes = new Uint8Array(memory, ptr, len);
  let at = 0;
  // Sizes are computed in doubles: a record's announced size may pass 2^32.
  const need = (n) => {
    if (!(n >= 0) || at + n > len) throw new Error(`Zub command buffer ends inside a record at ${at}`);
  };
  const u32 = () => {
    need(4);
    const v = view.getUint32(at, true);
    at += 4;
    return v;
  };
  const f32 = () => {
    need(4);
    const v = view.getFloat32(at, true);
    at += 4;
    return v;
  };
  const take = (n) => {
    need(n);
    const b = bytes.subarray(at, at + n);
    at += n;
    return b;
  };
  const pad4 = (n) => Math.ceil(n / 4) * 4;  // no 32-bit bitwise wrap

  const frame = { clear: [0, 0, 0, 1], uniforms: null, post: null, draws: [] };
  while (at < len) {
    const start = at;
    const code = u32();
    switch (code) {
      case OP.GEOMETRY: {
        const id = u32();
        const layout = u32();
        const vertexCount = u32();
        const indexCount = u32();
        const stride = layout === 0 ? MESH_STRIDE : TERRAIN_STRIDE;
        const vertices = take(vertexCount * stride);
        const indices = take(indexCount * 4);
        sink.geometry(id, layout, vertices, indices, indexCount);
        break;
      }
      case OP.FREE_GEOMETRY:
        sink.freeGeometry(u32());
        break;
      case OP.TEXTURE: {
        const id = u32();
        const width = u32();
        const height = u32();
        const levelCount = u32();
        const levels = [];
        let w = Math.max(1, width);
        let h = Math.max(1, height);
        for (let i = 0; i < levelCount; i++) {
          levels.push({ width: w, height: h, data: take(pad4(w * h * 4)) });
          w = Math.max(1, w >> 1);
          h = Math.max(1, h >> 1);
        }
        sink.texture(id, Math.max(1, width), Math.max(1, height), levels);
        break;
      }
      case OP.FRAME:
        frame.clear = [f32(), f32(), f32(), f32()];
        frame.uniforms = take(FRAME_BYTES);
        break;
      case OP.POST: {
        const n = u32();
        const uniforms = take(n);
        const tempCount = u32();
        const divisors = [];
        for (let i = 0; i < tempCount; i++) divisors.push(Math.max(1, u32()));
        const passCount = u32();
        const passes = [];
        for (let i = 0; i < passCount; i++) {
          const nameLength = u32();
          const name = new TextDecoder().decode(take(pad4(nameLength)).subarray(0, nameLength));
          const a = u32();
          const b = u32();
          const output = u32();
          passes.push({ name, a, b, output, uniforms: take(PASS_BYTES) });
        }
        frame.post = { uniforms, divisors, passes };
        break;
      }
      case OP.DRAW: {
        const pipeline = u32();
        const geometry = u32();
        const firstIndex = u32();
        const indexCount = u32();
        const texture = u32();
        frame.draws.push({ pipeline, geometry, firstIndex, indexCount, texture, uniforms: take(DRAW_BYTES) });
        break;
      }
      case OP.END:
        return frame;
      default:
        throw new Error(`unknown Zub command ${code} at ${start}`);
    }
  }
  return frame;
}

// ---------------------------------------------------------------------------
// Renderer

function nextPowerOfTwo(n) {
  let p = 1;
  while (p < n) p *= 2;
  return p;
}

function logShaderMessages(label, module) {
  if (!module.getCompilationInfo) return;
  module.getCompilationInfo().then((info) => {
    for (const m of info.messages) {
      const text = `${label} shader ${m.type} at line ${m.lineNum}, column ${m.linePos}: ${m.message}`;
      if (m.type === "error") console.error(text);
      else console.warn(text);
    }
  });
}

class Renderer {
  constructor(device, context, format, sceneSource, postSource, frontFace) {
    this.device = device;
    this.context = context;
    this.format = format;
    this.frontFace = frontFace;
    this.sceneModule = device.createShaderModule({ label: "zub scene", code: sceneSource });
    logShaderMessages("scene", this.sceneModule);
    this.postSource = postSource;
    this.postModule = null;
    this.geometries = new Map();
    this.textures = new Map();
    this.pipelines = new Map();
    this.postPipelines = new Map();
    this.width = 0;
    this.height = 0;
    this.targets = null;
    this.temps = [];
    this.drawCapacity = 0;
    this.drawBuffer = null;
    this.drawGroup = null;
    this.passCapacity = 0;
    this.passBuffer = null;
    this.postUniformBuffer = null;

    this.frameBuffer = device.createBuffer({ size: FRAME_BYTES, usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST });
    this.frameLayout = device.createBindGroupLayout({
      entries: [{ binding: 0, visibility: GPUShaderStage.VERTEX | GPUShaderStage.FRAGMENT, buffer: { type: "uniform" } }],
    });
    this.textureLayout = device.createBindGroupLayout({
      entries: [
        { binding: 0, visibility: GPUShaderStage.FRAGMENT, texture: { sampleType: "float" } },
        { binding: 1, visibility: GPUShaderStage.FRAGMENT, sampler: { type: "filtering" } },
      ],
    });
    this.drawLayout = device.createBindGroupLayout({
      entries: [
        {
          binding: 0,
          visibility: GPUShaderStage.VERTEX | GPUShaderStage.FRAGMENT,
          buffer: { type: "uniform", hasDynamicOffset: true, minBindingSize: DRAW_BYTES },
        },
      ],
    });
    this.sceneLayout = device.createPipelineLayout({
      bindGroupLayouts: [this.frameLayout, this.textureLayout, this.drawLayout],
    });
    this.frameGroup = device.createBindGroup({
      layout: this.frameLayout,
      entries: [{ binding: 0, resource: { buffer: this.frameBuffer } }],
    });
    this.sampler = device.createSampler({
      magFilter: "linear",
      minFilter: "linear",
      mipmapFilter: "linear",
      addressModeU: "repeat",
      addressModeV: "repeat",
    });
    this.postSampler = device.createSampler({
      magFilter: "linear",
      minFilter: "linear",
      addressModeU: "clamp-to-edge",
      addressModeV: "clamp-to-edge",
    });
    const white = new Uint8Array([255, 255, 255, 255]);
    this.texture(0, 1, 1, [{ width: 1, height: 1, data: white }]);
    this.placeholder = this.device.createTexture({
      size: [1, 1],
      format: HDR,
      usage: GPUTextureUsage.TEXTURE_BINDING | GPUTextureUsage.COPY_DST,
    });
  }

  // --- uploads (the command reader's sink) ---

  geometry(id, layout, vertices, indices, indexCount) {
    this.freeGeometry(id);
    const make = (data, usage) => {
      const buffer = this.device.createBuffer({ size: Math.max(4, (data.byteLength + 3) & ~3), usage: usage | GPUBufferUsage.COPY_DST });
      if (data.byteLength > 0) this.device.queue.writeBuffer(buffer, 0, data.slice());
      return buffer;
    };
    this.geometries.set(id, {
      layout,
      vertex: make(vertices, GPUBufferUsage.VERTEX),
      index: make(indices, GPUBufferUsage.INDEX),
      indexCount,
    });
  }

  freeGeometry(id) {
    const g = this.geometries.get(id);
    if (!g) return;
    g.vertex.destroy();
    g.index.destroy();
    this.geometries.delete(id);
  }

  texture(id, width, height, levels) {
    const old = this.textures.get(id);
    if (old) old.texture.destroy();
    const texture = this.device.createTexture({
      size: [width, height],
      mipLevelCount: Math.max(1, levels.length),
      format: "rgba8unorm-srgb",
      usage: GPUTextureUsage.TEXTURE_BINDING | GPUTextureUsage.COPY_DST,
    });
    levels.forEach((level, i) => {
      this.device.queue.writeTexture(
        { texture, mipLevel: i },
        level.data.slice(),
        { bytesPerRow: level.width * 4, rowsPerImage: level.height },
        [level.width, level.height],
      );
    });
    const group = this.device.createBindGroup({
      layout: this.textureLayout,
      entries: [
        { binding: 0, resource: texture.createView() },
        { binding: 1, resource: this.sampler },
      ],
    });
    this.textures.set(id, { texture, group });
  }

  // --- pipelines, one set per colour format, made on first need ---

  pipeline(pass, format) {
    const key = `${pass}:${format}`;
    let p = this.pipelines.get(key);
    if (p) return p;
    const terrain = pass === PASS.TERRAIN;
    const blended = pass === PASS.BLENDED || pass === PASS.SPRITE;
    const attributes = [
      { shaderLocation: 0, offset: 0, format: "float32x3" },
      { shaderLocation: 1, offset: 12, format: "float32x3" },
      { shaderLocation: 2, offset: 24, format: "float32x2" },
    ];
    if (terrain) attributes.push({ shaderLocation: 3, offset: 32, format: "float32x3" });
    const blend = blended
      ? {
          color: { srcFactor: "src-alpha", dstFactor: "one-minus-src-alpha", operation: "add" },
          alpha: { srcFactor: "one", dstFactor: "one-minus-src-alpha", operation: "add" },
        }
      : undefined;
    p = this.device.createRenderPipeline({
      label: `zub pass ${pass}`,
      layout: this.sceneLayout,
      vertex: {
        module: this.sceneModule,
        entryPoint: terrain ? "vs_terrain" : "vs_mesh",
        buffers: [{ arrayStride: terrain ? TERRAIN_STRIDE : MESH_STRIDE, attributes }],
      },
      fragment: {
        module: this.sceneModule,
        entryPoint: terrain ? "fs_terrain" : pass === PASS.SPRITE ? "fs_sprite" : "fs_mesh",
        targets: [{ format, blend }],
      },
      primitive: { topology: "triangle-list", frontFace: this.frontFace, cullMode: terrain ? "back" : "none" },
      depthStencil: { format: "depth32float", depthWriteEnabled: !blended, depthCompare: "less-equal" },
      multisample: { count: SAMPLES },
    });
    this.pipelines.set(key, p);
    return p;
  }

  postPipeline(entry, format) {
    const key = `${entry}:${format}`;
    let p = this.postPipelines.get(key);
    if (p) return p;
    if (!this.postModule) {
      this.postModule = this.device.createShaderModule({ label: "zub post", code: this.postSource });
      logShaderMessages("post", this.postModule);
      const F = GPUShaderStage.FRAGMENT;
      const VF = GPUShaderStage.VERTEX | GPUShaderStage.FRAGMENT;
      this.postLayout = this.device.createBindGroupLayout({
        entries: [
          { binding: 0, visibility: VF, buffer: { type: "uniform" } },
          { binding: 1, visibility: VF, buffer: { type: "uniform", hasDynamicOffset: true, minBindingSize: PASS_BYTES } },
          { binding: 2, visibility: F, sampler: { type: "filtering" } },
          { binding: 3, visibility: F, texture: { sampleType: "float" } },
          { binding: 4, visibility: F, texture: { sampleType: "float" } },
          { binding: 5, visibility: F, texture: { sampleType: "depth", multisampled: true } },
        ],
      });
      this.postPipelineLayout = this.device.createPipelineLayout({ bindGroupLayouts: [this.postLayout] });
    }
    p = this.device.createRenderPipeline({
      label: `zub post ${entry}`,
      layout: this.postPipelineLayout,
      vertex: { module: this.postModule, entryPoint: "vs_post" },
      fragment: { module: this.postModule, entryPoint: entry, targets: [{ format }] },
      primitive: { topology: "triangle-list" },
    });
    this.postPipelines.set(key, p);
    return p;
  }

  // --- targets ---

  resize(width, height) {
    if (this.targets && width === this.width && height === this.height) return;
    if (this.targets) for (const t of Object.values(this.targets)) t.destroy();
    for (const t of this.temps) if (t) t.texture.destroy();
    this.temps = [];
    this.width = width;
    this.height = height;
    const make = (format, samples, usage) =>
      this.device.createTexture({ size: [width, height], format, sampleCount: samples, usage });
    const A = GPUTextureUsage.RENDER_ATTACHMENT;
    const B = GPUTextureUsage.TEXTURE_BINDING;
    this.targets = {
      msaa: make(this.format, SAMPLES, A),
      hdrMsaa: make(HDR, SAMPLES, A),
      hdr: make(HDR, 1, A | B),
      depth: make("depth32float", SAMPLES, A | B),
    };
  }

  temp(index, divisors) {
    const divisor = divisors[index] || 1;
    const w = Math.max(1, Math.floor(this.width / divisor));
    const h = Math.max(1, Math.floor(this.height / divisor));
    let t = this.temps[index];
    if (t && t.width === w && t.height === h) return t.texture;
    if (t) t.texture.destroy();
    const texture = this.device.createTexture({
      size: [w, h],
      format: HDR,
      usage: GPUTextureUsage.RENDER_ATTACHMENT | GPUTextureUsage.TEXTURE_BINDING,
    });
    this.temps[index] = { texture, width: w, height: h };
    return texture;
  }

  ensureDrawBuffer(count) {
    const capacity = Math.max(64, nextPowerOfTwo(count));
    if (capacity <= this.drawCapacity) return;
    if (this.drawBuffer) this.drawBuffer.destroy();
    this.drawCapacity = capacity;
    this.drawBuffer = this.device.createBuffer({
      size: capacity * DRAW_STRIDE,
      usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST,
    });
    this.drawStaging = new Uint8Array(capacity * DRAW_STRIDE);
    this.drawGroup = this.device.createBindGroup({
      layout: this.drawLayout,
      entries: [{ binding: 0, resource: { buffer: this.drawBuffer, size: DRAW_BYTES } }],
    });
  }

  // --- one frame ---

  render(frame) {
    const device = this.device;
    if (frame.uniforms) device.queue.writeBuffer(this.frameBuffer, 0, frame.uniforms.slice());
    const draws = frame.draws;
    this.ensureDrawBuffer(draws.length);
    draws.forEach((d, i) => this.drawStaging.set(d.uniforms, i * DRAW_STRIDE));
    if (draws.length > 0) device.queue.writeBuffer(this.drawBuffer, 0, this.drawStaging, 0, draws.length * DRAW_STRIDE);

    const post = frame.post;
    const canvas = this.context.getCurrentTexture();
    const colourFormat = post ? HDR : this.format;
    const [r, g, b, a] = frame.clear;
    const encoder = device.createCommandEncoder();
    const pass = encoder.beginRenderPass({
      colorAttachments: [
        {
          view: (post ? this.targets.hdrMsaa : this.targets.msaa).createView(),
          resolveTarget: post ? this.targets.hdr.createView() : canvas.createView({ format: this.format }),
          clearValue: { r, g, b, a },
          loadOp: "clear",
          storeOp: "discard",
        },
      ],
      depthStencilAttachment: {
        view: this.targets.depth.createView(),
        depthClearValue: 1,
        depthLoadOp: "clear",
        depthStoreOp: post ? "store" : "discard",
      },
    });
    pass.setBindGroup(0, this.frameGroup);
    let current = -1;
    draws.forEach((d, i) => {
      const geometry = this.geometries.get(d.geometry);
      if (!geometry) return;
      if (d.pipeline !== current) {
        pass.setPipeline(this.pipeline(d.pipeline, colourFormat));
        current = d.pipeline;
      }
      const texture = this.textures.get(d.texture) || this.textures.get(0);
      pass.setBindGroup(1, texture.group);
      pass.setBindGroup(2, this.drawGroup, [i * DRAW_STRIDE]);
      pass.setVertexBuffer(0, geometry.vertex);
      pass.setIndexBuffer(geometry.index, "uint32");
      const first = Math.min(d.firstIndex, geometry.indexCount);
      const count = d.indexCount === ALL_INDICES ? geometry.indexCount - first : Math.min(d.indexCount, geometry.indexCount - first);
      if (count > 0) pass.drawIndexed(count, 1, first, 0, 0);
    });
    pass.end();
    if (post) this.postProcess(encoder, post, canvas);
    device.queue.submit([encoder.finish()]);
    return { draws: draws.length, postPasses: post ? post.passes.length : 0 };
  }

  postProcess(encoder, post, canvas) {
    const device = this.device;
    const needed = Math.max(post.passes.length * PASS_BYTES, 32 * PASS_BYTES);
    if (!this.passBuffer || this.passCapacity < needed) {
      if (this.passBuffer) this.passBuffer.destroy();
      this.passCapacity = needed;
      this.passBuffer = device.createBuffer({ size: needed, usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST });
    }
    const postBytes = Math.max(16, (post.uniforms.byteLength + 15) & ~15);
    if (!this.postUniformBuffer || this.postUniformBuffer.size < postBytes) {
      if (this.postUniformBuffer) this.postUniformBuffer.destroy();
      this.postUniformBuffer = device.createBuffer({ size: postBytes, usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST });
    }
    const padded = new Uint8Array(postBytes);
    padded.set(post.uniforms);
    device.queue.writeBuffer(this.postUniformBuffer, 0, padded);
    const staging = new Uint8Array(post.passes.length * PASS_BYTES);
    post.passes.forEach((p, i) => staging.set(p.uniforms, i * PASS_BYTES));
    if (staging.byteLength > 0) device.queue.writeBuffer(this.passBuffer, 0, staging);

    const input = (n) => {
      if (n === 1) return this.targets.hdr;
      if (n >= 3) return this.temp(n - 3, post.divisors);
      return this.placeholder;
    };
    const depthView = this.targets.depth.createView({ aspect: "depth-only" });
    post.passes.forEach((p, i) => {
      const toCanvas = p.output === 2;
      const view = toCanvas ? canvas.createView({ format: this.format }) : this.temp(p.output - 3, post.divisors).createView();
      const pipeline = this.postPipeline(p.name, toCanvas ? this.format : HDR);
      const group = device.createBindGroup({
        layout: this.postLayout,
        entries: [
          { binding: 0, resource: { buffer: this.postUniformBuffer } },
          { binding: 1, resource: { buffer: this.passBuffer, size: PASS_BYTES } },
          { binding: 2, resource: this.postSampler },
          { binding: 3, resource: input(p.a).createView() },
          { binding: 4, resource: input(p.b).createView() },
          { binding: 5, resource: depthView },
        ],
      });
      const pass = encoder.beginRenderPass({
        colorAttachments: [
          { view, clearValue: { r: 0, g: 0, b: 0, a: 1 }, loadOp: "clear", storeOp: "store" },
        ],
      });
      pass.setPipeline(pipeline);
      pass.setBindGroup(0, group, [i * PASS_BYTES]);
      pass.draw(3);
      pass.end();
    });
  }
}

// ---------------------------------------------------------------------------
// The module

class Module {
  constructor(instance) {
    this.exports = instance.exports;
  }
  get memory() {
    return this.exports.memory.buffer;
  }
  // Copies bytes into a new block of the module's memory: [address, length].
  copyIn(bytes) {
    const ptr = this.exports.zub_alloc(bytes.byteLength);
    new Uint8Array(this.memory, ptr, bytes.byteLength).set(bytes);
    return [ptr, bytes.byteLength];
  }
  free([ptr, len]) {
    this.exports.zub_free(ptr, len);
  }
  text() {
    const ptr = this.exports.zub_text_ptr();
    const len = this.exports.zub_text_len();
    return new TextDecoder().decode(new Uint8Array(this.memory, ptr, len));
  }
  shader(name) {
    this.exports[name]();
    return this.text();
  }
  // Log lines since the last call: "3…" error, "2…" warning, anything else information.
  logs() {
    this.exports.zub_logs();
    const lines = this.text().split("\n").filter((l) => l.length > 0);
    const errors = [];
    for (const line of lines) {
      const level = line[0];
      const message = line.slice(1).replace(/^ /, "");
      if (level === "3") {
        console.error(message);
        errors.push(message);
      } else if (level === "2") console.warn(message);
      else console.info(message);
    }
    return errors;
  }
}

// ---------------------------------------------------------------------------
// Page: failures, help, progress

const page = {
  el: (id) => (typeof document !== "undefined" ? document.getElementById(id) : null),
};

class ZubFailure extends Error {
  constructor(title, detail, help) {
    super(`${title}: ${detail}`);
    this.title = title;
    this.detail = detail;
    this.help = help || null;
  }
}

function detectBrowser() {
  const ua = (typeof navigator !== "undefined" && navigator.userAgent) || "";
  const linux = /Linux/.test(ua) && !/Android/.test(ua);
  if (/Firefox\//.test(ua)) return { name: "Firefox", linux };
  if (/Edg\//.test(ua)) return { name: "Edge", linux, scheme: "edge" };
  if (/OPR\//.test(ua)) return { name: "Opera", linux, scheme: "opera" };
  if (/Chrome\//.test(ua)) return { name: "Chrome", linux, scheme: "chrome" };
  if (/Safari\//.test(ua)) return { name: "Safari", linux };
  return { name: "", linux };
}

function copyButton(text) {
  const button = document.createElement("button");
  button.className = "zub-button";
  button.textContent = "Copy";
  button.addEventListener("click", async () => {
    try {
      await navigator.clipboard.writeText(text);
      button.textContent = "Copied ✓";
    } catch (_) {
      button.textContent = "Press Ctrl+C";
    }
  });
  return button;
}

// Help for a browser whose WebGPU is off (`blocked`: on, but refused for this GPU).
function webgpuHelp(blocked) {
  const help = document.createElement("div");
  const b = detectBrowser();
  const steps = [];
  if (b.name === "Firefox") {
    steps.push(["Open this address in a new tab:", "about:config"]);
    steps.push(["Set this preference to true:", "dom.webgpu.enabled"]);
    if (blocked) steps.push(["If it still fails, also set this one to true:", "gfx.webgpu.ignore-blocklist"]);
  } else if (b.scheme) {
    steps.push(["Open this address in a new tab:", `${b.scheme}://flags/#enable-unsafe-webgpu`]);
    steps.push(["Set “Unsafe WebGPU Support” to Enabled.", null]);
    if (b.linux) steps.push(["On Linux, enable Vulkan as well:", `${b.scheme}://flags/#enable-vulkan`]);
    steps.push([`In ${b.name}'s settings, turn on “Use graphics acceleration when available”.`, null]);
    steps.push(["Restart the browser.", null]);
  } else if (b.name === "Safari") {
    steps.push(["Open Settings → Advanced, tick “Show features for web developers”, then turn on WebGPU under Develop → Feature Flags.", null]);
  }
  for (const [label, copyText] of steps) {
    const p = document.createElement("p");
    p.textContent = label + " ";
    if (copyText) {
      const code = document.createElement("code");
      code.textContent = copyText;
      p.append(code, " ", copyButton(copyText));
    }
    help.append(p);
  }
  const retry = document.createElement("button");
  retry.className = "zub-button primary";
  retry.textContent = "Try again";
  retry.addEventListener("click", () => location.reload());
  help.append(retry);
  const other = document.createElement("p");
  other.className = "zub-other";
  other.textContent = "Or open this page in a browser that has WebGPU switched on: a recent Chrome or Edge on Windows and macOS, or Safari 26.";
  help.append(other);
  return help;
}

function showFailure(failure) {
  const title = failure.title || "The game stopped";
  const detail = failure.detail !== undefined ? failure.detail : String(failure.message || failure);
  globalThis.zubError = `${title}: ${detail}`;
  console.error(globalThis.zubError);
  const loading = page.el("zub-loading");
  if (loading) loading.style.display = "none";
  const panel = page.el("zub-error");
  if (!panel) return;
  const h1 = panel.querySelector("h1");
  const p = panel.querySelector("p");
  if (h1) h1.textContent = title;
  if (p) p.textContent = detail;
  const help = page.el("zub-help");
  if (help) {
    help.replaceChildren();
    if (failure.help) help.append(failure.help);
  }
  panel.style.display = "";
  panel.hidden = false;
}

function setStatus(text) {
  const s = page.el("zub-status");
  if (s) s.textContent = text;
}

function setProgress(fraction) {
  const bar = page.el("zub-bar");
  if (bar) bar.style.width = `${(fraction * 100).toFixed(1)}%`;
}

// Fetches a file, reporting the fraction done when the length is known.
async function fetchBytes(name, onProgress) {
  const response = await fetch(name);
  if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
  const total = Number(response.headers.get("Content-Length")) || 0;
  if (!response.body || !total) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    onProgress(1);
    return bytes;
  }
  const reader = response.body.getReader();
  const chunks = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    received += value.byteLength;
    onProgress(Math.min(1, received / total));
  }
  const bytes = new Uint8Array(received);
  let at = 0;
  for (const c of chunks) {
    bytes.set(c, at);
    at += c.byteLength;
  }
  return bytes;
}

// ---------------------------------------------------------------------------
// Input and sound

function connectInput(canvas, module) {
  const ex = module.exports;
  const scrollKeys = new Set(["Space", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Tab"]);
  const key = (event, down) => {
    if (event.repeat) return;
    if (scrollKeys.has(event.code)) event.preventDefault();
    const name = module.copyIn(new TextEncoder().encode(event.code));
    ex.zub_key(name[0], name[1], down ? 1 : 0);
    module.free(name);
  };
  window.addEventListener("keydown", (e) => key(e, true));
  window.addEventListener("keyup", (e) => key(e, false));
  const position = (e) => {
    const rect = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    ex.zub_mouse_move((e.clientX - rect.left) * ratio, (e.clientY - rect.top) * ratio);
  };
  canvas.addEventListener("pointermove", position);
  canvas.addEventListener("pointerdown", (e) => {
    canvas.focus();
    if (canvas.setPointerCapture) canvas.setPointerCapture(e.pointerId);
    position(e);
    ex.zub_mouse_button(e.button, 1);
  });
  canvas.addEventListener("pointerup", (e) => {
    position(e);
    ex.zub_mouse_button(e.button, 0);
  });
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  window.addEventListener(
    "wheel",
    (e) => {
      e.preventDefault();
      let lines = e.deltaY / 100;
      if (e.deltaMode === 1) lines = e.deltaY;
      else if (e.deltaMode === 2) lines = e.deltaY * 10;
      ex.zub_wheel(-lines);
    },
    { passive: false },
  );
  window.addEventListener("blur", () => ex.zub_blur());
}

// Keeps 0.12 s of the module's mixed sound queued, in chunks of 1024 frames.
class SoundPump {
  constructor(module) {
    this.module = module;
    this.context = null;
    this.next = 0;
    const start = () => this.start();
    for (const type of ["pointerdown", "keydown", "touchstart"]) window.addEventListener(type, start, { capture: true });
  }
  start() {
    if (!this.context) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      this.context = new Context({ latencyHint: "interactive" });
    }
    if (this.context.state === "suspended") this.context.resume();
  }
  pump() {
    const ctx = this.context;
    if (!ctx || ctx.state !== "running") return;
    const frames = 1024;
    const rate = ctx.sampleRate;
    if (this.next < ctx.currentTime) this.next = ctx.currentTime + 0.03;
    while (this.next < ctx.currentTime + 0.12) {
      const ptr = this.module.exports.zub_audio_mix(frames, rate);
      const samples = new Float32Array(this.module.memory, ptr, frames * 2);
      const buffer = ctx.createBuffer(2, frames, rate);
      const left = buffer.getChannelData(0);
      const right = buffer.getChannelData(1);
      for (let i = 0; i < frames; i++) {
        left[i] = samples[2 * i];
        right[i] = samples[2 * i + 1];
      }
      const source = ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(ctx.destination);
      source.start(this.next);
      this.next += frames / rate;
    }
  }
}

// ---------------------------------------------------------------------------
// Start-up and the frame loop

async function main() {
  const canvas = page.el("zub-canvas");
  if (!navigator.gpu) {
    throw new ZubFailure(
      "Turn on WebGPU to play",
      "This game draws its 3D graphics with WebGPU, which is switched off in this browser.",
      webgpuHelp(false),
    );
  }
  const adapter = await navigator.gpu.requestAdapter({ powerPreference: "high-performance" });
  if (!adapter) {
    throw new ZubFailure(
      "Turn on WebGPU to play",
      "This browser supports WebGPU but didn't allow it on this computer's graphics card.",
      webgpuHelp(true),
    );
  }
  const device = await adapter.requestDevice();
  globalThis.zubGpuErrors = [];
  let stopped = false;
  device.lost.then((info) => {
    if (info.reason === "destroyed") return;
    stopped = true;
    showFailure(new ZubFailure("The graphics device was lost", info.message || "unknown reason"));
  });
  device.addEventListener("uncapturederror", (event) => {
    const message = event.error && event.error.message ? event.error.message : String(event.error);
    console.error(`WebGPU: ${message}`);
    globalThis.zubGpuErrors.push(message);
  });

  // Fetch the module and the game data together.
  const dataName = ZUB_TRUST ? "game.zubseal" : "game.pack";
  let wasmDone = 0;
  let dataDone = 0;
  const progress = () => setProgress(wasmDone * 0.2 + dataDone * 0.8);
  let wasmBytes;
  let dataBytes;
  try {
    [wasmBytes, dataBytes] = await Promise.all([
      fetchBytes("zub_web.wasm", (f) => ((wasmDone = f), progress())),
      fetchBytes(dataName, (f) => ((dataDone = f), progress())).catch((e) => {
        if (ZUB_TRUST) throw new Error(`Its signed game data (${dataName}) is missing.`);
        throw e;
      }),
    ]);
  } catch (e) {
    throw new ZubFailure("The game couldn't load", e.message);
  }

  setStatus("Starting…");
  const { instance } = await WebAssembly.instantiate(wasmBytes, {});
  const module = new Module(instance);
  const seed = Math.floor(Math.random() * 2 ** 52);
  const data = module.copyIn(dataBytes);
  let started = false;
  if (ZUB_TRUST) {
    if (ZUB_TRUST.mode === "signed") {
      const key = module.copyIn(new Uint8Array(ZUB_TRUST.publisher));
      started = Boolean(instance.exports.zub_start_sealed(data[0], data[1], key[0], key[1], seed));
      module.free(key);
    }
  } else {
    started = Boolean(instance.exports.zub_start(data[0], data[1], seed));
  }
  module.free(data);
  if (!started) {
    const why = ZUB_TRUST && ZUB_TRUST.mode !== "signed" ? `This page only runs signed builds, not “${ZUB_TRUST.mode}”.` : module.text();
    module.logs();
    throw new ZubFailure("The game couldn't start", why);
  }

  document.title = module.text();
  module.logs();
  const context = canvas.getContext("webgpu");
  const format = navigator.gpu.getPreferredCanvasFormat();
  const viewFormat = format.endsWith("-srgb") ? format : `${format}-srgb`;
  context.configure({ device, format, viewFormats: [viewFormat], alphaMode: "opaque" });
  const frontFace = new URLSearchParams(location.search).get("frontFace") || "ccw";
  const renderer = new Renderer(device, context, viewFormat, module.shader("zub_shader"), module.shader("zub_post_shader"), frontFace);
  connectInput(canvas, module);
  const sound = new SoundPump(module);
  globalThis.zubSound = sound;
  globalThis.zubStats = { frames: 0, draws: 0, postPasses: 0, errors: [] };
  const loading = page.el("zub-loading");
  if (loading) loading.style.display = "none";
  canvas.focus();

  let previous = performance.now();
  const frame = (now) => {
    if (stopped) return;
    const dt = Math.min(0.25, Math.max(0, (now - previous) / 1000));
    previous = now;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    try {
      renderer.resize(width, height);
      instance.exports.zub_frame(dt, width, height);
      const commands = readCommands(module.memory, instance.exports.zub_frame_ptr(), instance.exports.zub_frame_len(), renderer);
      const drawn = renderer.render(commands);
      globalThis.zubStats.draws = drawn.draws;
      globalThis.zubStats.postPasses = drawn.postPasses;
    } catch (e) {
      module.logs();
      stopped = true;
      showFailure(new ZubFailure("The game stopped", e && e.message ? e.message : String(e)));
      return;
    }
    sound.pump();
    globalThis.zubStats.errors.push(...module.logs());
    globalThis.zubStats.frames += 1;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

if (typeof window !== "undefined" && typeof document !== "undefined") {
  main().catch((e) => showFailure(e instanceof ZubFailure ? e : new ZubFailure("The game couldn't start", e && e.message ? e.message : String(e))));
}

// For tests run outside a browser.
if (typeof module !== "undefined" && module.exports) {
  module.exports = { readCommands, OP, PASS, HDR, DRAW_STRIDE, DRAW_BYTES, FRAME_BYTES, SAMPLES, ZUB_TRUST };
}
