// The paint shop: one pass over a car body's texture that moves its paint to another hue (and, for a
// chosen paint, saturation and value) and its near-white trim to another colour. Everything else on
// the texture (glass, tyres, lamps, chrome, decals) is kept at least _Range of hue away from the paint
// by the body's painter, or is too grey or dark to count as paint, and passes through unchanged.
uniform float _SrcHue;        // the body's own paint hue
uniform float _DstHue;        // the hue it becomes
uniform float _Range;         // how far from _SrcHue a pixel's hue may be and still be paint
uniform float _Custom;        // 1: also take _DstSat and _DstVal
uniform float _DstSat;        // the paint's saturation over 0.9 (the bodies' usual)
uniform float _DstVal;        // the paint's value over 0.9
uniform float _RecolorWhite;  // 1: near-white becomes _WhiteTo
uniform vec4 _WhiteTo;
uniform float _Gray;          // 1: the paint's own saturation, not a share of the body's (pale bodies)
uniform float _Auto;          // 1: no source hue known; every saturated colour is paint

vec3 ToHsv(vec3 c) {
    float mx = max(c.r, max(c.g, c.b));
    float mn = min(c.r, min(c.g, c.b));
    float d = mx - mn;
    float h = 0.0;
    if (d > 0.0) {
        if (mx == c.r) h = (c.g - c.b) / d;
        else if (mx == c.g) h = 2.0 + (c.b - c.r) / d;
        else h = 4.0 + (c.r - c.g) / d;
        h = fract(h / 6.0 + 1.0);
    }
    return vec3(h, mx > 0.0 ? d / mx : 0.0, mx);
}

vec3 FromHsv(vec3 c) {
    vec3 k = clamp(abs(fract(c.x + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0, 0.0, 1.0);
    return c.z * mix(vec3(1.0), k, c.y);
}

float HueGap(float a, float b) {
    float d = fract(abs(a - b));
    return min(d, 1.0 - d);
}

void main() {
    vec4 src = texture(_MainTex, vUv);
    vec3 hsv = ToHsv(src.rgb);

    // Paint: near the source hue, neither grey nor dark. The soft edge keeps filtered seams clean.
    float near = _Auto > 0.5 ? 1.0 : 1.0 - smoothstep(_Range * 0.75, _Range, HueGap(hsv.x, _SrcHue));
    float paint = near * smoothstep(0.15, 0.22, hsv.y) * smoothstep(0.1, 0.14, hsv.z);
    vec3 p = vec3(_DstHue, hsv.y, hsv.z);
    if (_Custom > 0.5) {
        p.y = clamp(_Gray > 0.5 ? _DstSat * 0.9 : hsv.y * _DstSat, 0.0, 1.0);
        p.z = clamp(hsv.z * _DstVal, 0.0, 1.0);
    }
    vec3 color = mix(src.rgb, FromHsv(p), paint);

    // Trim: bright and colourless. Light greys and tinted metal (rim lips, chrome, lamp glass) stay
    // below it. Its shading is kept relative to the bodies' 0.94 white.
    float white = (1.0 - smoothstep(0.03, 0.06, hsv.y)) * smoothstep(0.84, 0.9, hsv.z) * _RecolorWhite;
    vec3 trim = clamp(_WhiteTo.rgb * (hsv.z / 0.94), 0.0, 1.0);
    color = mix(color, trim, white);

    fragColor = vec4(color, src.a);
}
