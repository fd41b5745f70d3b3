// The pixel shape written into H.264's own sequence parameter set (its VUI
// aspect_ratio_idc 255 with sar_width : sar_height), for players that read
// the shape there and not from the MP4 track (Firefox). Browsers' encoders
// leave it out; the rest of the set is copied bit for bit.

// The NAL unit's payload without its emulation prevention bytes, and back.
function unescape(nal) {
  const out = [];
  for (let i = 0, zeros = 0; i < nal.length; ++i) {
    if (zeros >= 2 && nal[i] === 3) { zeros = 0; continue; }
    zeros = nal[i] === 0 ? zeros + 1 : 0;
    out.push(nal[i]);
  }
  return out;
}
function escape(bytes) {
  const out = [];
  for (let i = 0, zeros = 0; i < bytes.length; ++i) {
    if (zeros >= 2 && bytes[i] <= 3) { out.push(3); zeros = 0; }
    zeros = bytes[i] === 0 ? zeros + 1 : 0;
    out.push(bytes[i]);
  }
  return Uint8Array.from(out);
}

class Bits {
  constructor(bytes) { this.b = bytes; this.at = 0; }
  bit() {
    if (this.at >= this.b.length * 8) throw new Error('the parameter set ends early');
    return (this.b[this.at >> 3] >> (7 - (this.at++ & 7))) & 1;
  }
  bits(n) { let v = 0; while (n--) v = v * 2 + this.bit(); return v; }
  ue() { let z = 0; while (!this.bit()) ++z; return 2 ** z - 1 + this.bits(z); }
  se() { const v = this.ue(); return v & 1 ? (v + 1) / 2 : -v / 2; }
}

const HIGH_PROFILES = new Set([100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135]);

// Where an SPS's VUI flag lies (in bits of its payload without emulation
// prevention), whether it is set, and whether the VUI names a shape.
function findVui(raw) {
  const r = new Bits(raw);
  r.bits(8);                          // the NAL header
  const profile = r.bits(8);
  r.bits(16);                         // constraints, level
  r.ue();                             // seq_parameter_set_id
  if (HIGH_PROFILES.has(profile)) {
    const chroma = r.ue();
    if (chroma === 3) r.bit();
    r.ue(); r.ue(); r.bit();          // bit depths, transform bypass
    if (r.bit()) {                    // scaling matrices
      for (let i = 0; i < (chroma === 3 ? 12 : 8); ++i) {
        if (!r.bit()) continue;
        for (let j = 0, last = 8, next = 8; j < (i < 6 ? 16 : 64) && next !== 0; ++j) {
          next = (last + r.se() + 256) % 256;
          if (next) last = next;
        }
      }
    }
  }
  r.ue();                             // log2_max_frame_num_minus4
  const poc = r.ue();
  if (poc === 0) r.ue();
  else if (poc === 1) {
    r.bit(); r.se(); r.se();
    for (let n = r.ue(); n > 0; --n) r.se();
  }
  r.ue(); r.bit();                    // reference frames, gaps
  r.ue(); r.ue();                     // width, height
  if (!r.bit()) r.bit();              // frame_mbs_only, else mb_adaptive
  r.bit();                            // direct_8x8_inference
  if (r.bit()) { r.ue(); r.ue(); r.ue(); r.ue(); }  // cropping
  const vuiAt = r.at;
  const vui = r.bit();
  return { vuiAt, vui, shaped: vui && r.bit() === 1 };
}

// An SPS NAL unit (its header byte first) with the shape num : den, or the
// unit as it is when it names a shape already.
export function spsWithShape(nal, num, den) {
  const raw = unescape(nal);
  const { vuiAt, vui, shaped } = findVui(raw);
  if (shaped) return nal;             // a shape is there

  // Everything after the flags taken out, up to the stop bit.
  let end = raw.length * 8 - 1;
  while (end >= 0 && !((raw[end >> 3] >> (7 - (end & 7))) & 1)) --end;
  const rest = vui ? vuiAt + 2 : vuiAt + 1;
  const out = [];
  let acc = 0, n = 0;
  const put = (v, count) => {
    for (let k = count - 1; k >= 0; --k) {
      acc = acc * 2 + (Math.floor(v / 2 ** k) & 1);
      if (++n === 8) { out.push(acc); acc = n = 0; }
    }
  };
  const copy = new Bits(raw);
  for (let k = 0; k < vuiAt; ++k) put(copy.bit(), 1);
  put(1, 1);                          // vui_parameters_present_flag
  put(1, 1);                          // aspect_ratio_info_present_flag
  put(255, 8);                        // Extended_SAR
  put(num, 16);
  put(den, 16);
  if (!vui) put(0, 8);                // no other VUI parameters
  copy.at = rest;
  while (copy.at < end) put(copy.bit(), 1);
  put(1, 1);                          // rbsp_stop_one_bit
  while (n) put(0, 1);
  return escape(out);
}

// The NAL units of a packet, each behind a 4-byte length.
function units(data) {
  const out = [];
  for (let at = 0; at + 4 <= data.length;) {
    const len = ((data[at] << 24) >>> 0) + (data[at + 1] << 16) + (data[at + 2] << 8) + data[at + 3];
    out.push(data.subarray(at + 4, at + 4 + len));
    at += 4 + len;
  }
  return out;
}

// An avcC record's parameter set lists: the SPS and PPS units, and where
// the lists end.
function avccSets(b) {
  const sps = [], pps = [];
  let at = 6;
  for (let i = 0, n = b[5] & 31; i < n; ++i, at += 2 + ((b[at] << 8) | b[at + 1]))
    sps.push(b.subarray(at + 2, at + 2 + ((b[at] << 8) | b[at + 1])));
  for (let i = 0, n = b[at++]; i < n; ++i, at += 2 + ((b[at] << 8) | b[at + 1]))
    pps.push(b.subarray(at + 2, at + 2 + ((b[at] << 8) | b[at + 1])));
  return { sps, pps, end: at };
}

const same = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
const sameSets = (a, b) => a.length === b.length && a.every((x, i) => same(x, b[i]));

// An avcC record whose parameter sets are the ones the first key frame
// carries, where it carries any and they differ. Firefox's encoder writes
// each set into its record behind a second copy of the NAL header byte
// (and the reserved bits as 0), which players read as a broken SPS; the
// sets in its key frames are whole.
export function avccFromKeyFrame(avcc, key) {
  const b = new Uint8Array(avcc.buffer ? avcc.buffer.slice(avcc.byteOffset, avcc.byteOffset + avcc.byteLength) : avcc);
  const inBand = units(key);
  const sps = inBand.filter((u) => (u[0] & 31) === 7), pps = inBand.filter((u) => (u[0] & 31) === 8);
  const had = avccSets(b);
  if (!sps.length || !pps.length || (sameSets(sps, had.sps) && sameSets(pps, had.pps))) return b;
  const list = (sets) => sets.flatMap((u) => [u.length >> 8, u.length & 255, ...u]);
  return Uint8Array.from([1, sps[0][1], sps[0][2], sps[0][3], 0xfc | (b[4] & 3), 0xe0 | sps.length, ...list(sps),
    pps.length, ...list(pps), ...b.subarray(had.end)]);
}

// An avcC record (a decoder configuration's description) with every SPS
// given the shape.
export function avccWithShape(avcc, num, den) {
  const b = new Uint8Array(avcc.buffer ? avcc.buffer.slice(avcc.byteOffset, avcc.byteOffset + avcc.byteLength) : avcc);
  const count = b[5] & 31;
  const head = [...b.subarray(0, 6)];
  const sets = [];
  let at = 6;
  for (let i = 0; i < count; ++i) {
    const len = (b[at] << 8) | b[at + 1];
    const sps = spsWithShape(b.subarray(at + 2, at + 2 + len), num, den);
    sets.push(sps.length >> 8, sps.length & 255, ...sps);
    at += 2 + len;
  }
  return Uint8Array.from([...head, ...sets, ...b.subarray(at)]);
}

// A packet's NAL units (each behind a 4-byte length) with any SPS among
// them given the shape.
export function packetWithShape(data, num, den) {
  const parts = [];
  let changed = false;
  for (let nal of units(data)) {
    if ((nal[0] & 31) === 7) { nal = spsWithShape(nal, num, den); changed = true; }
    parts.push(nal);
  }
  if (!changed) return data;
  const out = new Uint8Array(parts.reduce((s, p) => s + 4 + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out[at] = p.length >>> 24; out[at + 1] = (p.length >> 16) & 255; out[at + 2] = (p.length >> 8) & 255; out[at + 3] = p.length & 255;
    out.set(p, at + 4);
    at += 4 + p.length;
  }
  return out;
}
