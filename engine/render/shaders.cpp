/*
 * Holds the renderer's GLSL as text, to be joined and compiled elsewhere. MeshVertex feeds
 * LitFragment, UnlitFragment and custom mesh bodies; FullscreenVertex feeds the sky, the copy and
 * custom full-screen bodies; the shadow pair draws the depth that LitFragment looks up. Stages
 * meet by name, so an out variable renamed in a vertex text must be renamed in each fragment text
 * that reads it. The texts carry no #version line, float precision or values for macros such as
 * SHADOWS and LAMPS: whoever compiles them puts those in front, and LampsGlsl too where LAMPS is
 * on.
 */
#include "engine/render/shaders.h"

namespace engine::shaders {

// aModel is a vertex attribute, so each instance can bring its own matrix; a mat4 fills four
// locations, here 4 to 7. The normal shortcut needs the matrix's axes at right angles, so a
// sheared matrix would tilt the normals. Scaled by (2, 1, 1), the normal (1, 1, 0) is divided to
// (0.25, 1, 0) and multiplied to (0.5, 1, 0), as the inverse transpose gives. The 1e-12 floor
// avoids dividing by zero on a flattened axis. vNormal leaves here without unit length.
const char* const MeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in mat4 aModel;
uniform mat4 uViewProj;
uniform vec4 uTilingOffset;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec4 w = aModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    // The inverse transpose keeps normals right under non-uniform scale. For a rotation times a
    // scale along the axes (what nodes make) it is the matrix itself over each axis's squared scale:
    // no inverse per vertex, which the software rasteriser runs on the drawing thread.
    mat3 m = mat3(aModel);
    vec3 s2 = max(vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])), vec3(1e-12));
    vNormal = m * (aNormal / s2);
    vUv = aUv * uTilingOffset.xy + uTilingOffset.zw;
    vColor = aColor;
    gl_Position = uViewProj * w;
}
)";

// Each lamp fades as (1 - r²)² with r the distance over its range: half way out 0.5625 is left, at
// the range nothing, with no visible edge. For a spot whose cone cosine is 0.8, the main beam
// rises from 0.68 to 0.85 and the spill from 0.5 to 0.8, so the cone's own edge still gets about
// 0.83. The strongest lamp is chosen by reach and angle, not colour. With no lamp reaching,
// strongest stays 0 and dirOut points up, so a caller should test strongest before using the
// direction. n must have unit length.
const char* const LampsGlsl = R"(
uniform int uLightCount;
uniform vec4 uLightPos[4];    // xyz position, w: 1 spot, 2 point
uniform vec4 uLightDir[4];    // xyz direction, w: cosine of the half cone
uniform vec4 uLightColor[4];  // rgb colour times intensity, a: range
// The light of the spot and point lamps reaching a point with normal n, without specular. The road
// meets a car's headlight at a grazing angle (a lamp 0.65 m up lights the road 20 m ahead at 2
// degrees), where the cosine law leaves nothing; a rough surface still throws some of it back, so a
// surface facing the lamp at all takes at least 30 % of the head-on light.
vec3 LampLight(vec3 world, vec3 n, int most, out vec3 dirOut, out float strongest) {
    vec3 sum = vec3(0.0);
    strongest = 0.0;
    dirOut = vec3(0.0, 1.0, 0.0);
    for (int i = 0; i < 4; ++i) {
        if (i >= uLightCount || i >= most) break;
        vec3 d = uLightPos[i].xyz - world;
        float dl = length(d);
        vec3 ll = d / max(dl, 1e-4);
        float r = dl / max(uLightColor[i].a, 1e-4);
        float att = clamp(1.0 - r * r, 0.0, 1.0);
        att *= att;
        if (uLightPos[i].w < 1.5) {
            float cosA = dot(-ll, uLightDir[i].xyz);
            // A lamp's glass spills some light past its cone: a soft edge rather than a hard wedge.
            float inner = mix(uLightDir[i].w, 1.0, 0.25);
            att *= 0.8 * smoothstep(uLightDir[i].w - 0.12, inner, cosA) + 0.2 * smoothstep(uLightDir[i].w - 0.3, uLightDir[i].w, cosA);
        }
        float c = dot(n, ll);
        float nl = c > -0.05 ? max(c, 0.3) : 0.0;
        float k = att * nl;
        if (k > strongest) {
            strongest = k;
            dirOut = ll;
        }
        sum += uLightColor[i].rgb * k;
    }
    return sum;
}
)";

// The order in main matters: detail alters the base colour before any light uses it, and the
// shoulder comes before emission, so glowing parts may pass 1, and before fog. A peak of 1.2 comes
// down to about 0.97, all channels scaled by 0.81. Where shadows are drawn, uCascades must be 1 or
// 2, as it indexes uCascadeFar; past the last cascade the surface counts as sunlit. Back faces get
// a flipped normal, so thin sheets are lit on both sides. The lamps share one highlight, along the
// strongest lamp's direction. Smoothness 0.5 gives a shininess of 64; smoothness 0 gives no
// highlight.
const char* const LitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform vec4 uColor;
uniform float uSmoothness;
uniform float uMetallic;
uniform vec4 uEmission;
uniform sampler2D uMainTex;
uniform sampler2D uNormalMap;
uniform vec3 uCameraPos;
uniform vec3 uSunDir;     // the way the sunlight travels
uniform vec3 uSunColor;   // colour times intensity; black without a sun
uniform vec3 uAmbSky;
uniform vec3 uAmbEquator;
uniform vec3 uAmbGround;
uniform float uFogDensity;
uniform vec3 uFogColor;
uniform float uReflectivity;
uniform sampler2D uDetailMap;
uniform vec3 uSkyZenith;   // the sky's colours as drawn, for what standing water mirrors
uniform vec3 uSkyHorizon;
uniform highp sampler2DShadow uShadowMap;
uniform mat4 uShadowMatrix[2];
uniform float uCascadeFar[2];
uniform int uCascades;
uniform int uShadowMode;      // 0: this camera draws no shadows (a mirror)
uniform float uShadowStrength;
uniform vec2 uShadowTexel;
uniform float uShadowNormalBias[2];  // one shadow texel in metres, per cascade

float ShadowAt(vec3 world, vec3 n, float viewDist) {
#if SHADOWS == 0
    return 1.0;
#else
    if (uShadowMode == 0) return 1.0;
    int c = (uCascades > 1 && viewDist > uCascadeFar[0]) ? 1 : 0;
    if (viewDist > uCascadeFar[uCascades - 1]) return 1.0;
    // Looking up the map a little off the surface keeps it from shadowing itself.
    vec4 p = uShadowMatrix[c] * vec4(world + n * uShadowNormalBias[c] * 1.5, 1.0);
    vec3 s = p.xyz / p.w;
    if (s.z > 1.0) return 1.0;
#if SHADOWS == 1
    float lit = texture(uShadowMap, s);
#else
    // Four filtered taps half a texel around the point: a soft edge about two texels wide.
    float lit = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 o = vec2(float(i & 1) - 0.5, float(i >> 1) - 0.5) * uShadowTexel;
        lit += texture(uShadowMap, s + vec3(o, 0.0));
    }
    lit *= 0.25;
#endif
    return mix(1.0, lit, uShadowStrength);
#endif
}

vec3 Normal() {
    vec3 n = normalize(vNormal);
#if NORMAL_MAP
    {
        // Tangent frame from screen derivatives: no tangents needed in the vertex data.
        vec3 dp1 = dFdx(vWorld), dp2 = dFdy(vWorld);
        vec2 duv1 = dFdx(vUv), duv2 = dFdy(vUv);
        vec3 t = dp1 * duv2.y - dp2 * duv1.y;
        vec3 b = dp2 * duv1.x - dp1 * duv2.x;
        float m = inversesqrt(max(dot(t, t), dot(b, b)) + 1e-12);
        vec3 tn = texture(uNormalMap, vUv).xyz * 2.0 - 1.0;
        n = normalize(mat3(t * m, b * m, n) * tn);
    }
#endif
    return gl_FrontFacing ? n : -n;
}

// Ground detail: which of the four patterns a colour takes, and how strongly. Sand and red earth are
// warm (grain, some grit and cracks), grass green (tufts), snow, ice and salt near white (faint grain
// and cracks), gravel and ash grey (pebbles and grain).
#if DETAIL
vec3 Detailed(vec3 c, float dist) {
    float mx = max(c.r, max(c.g, c.b)), mn = min(c.r, min(c.g, c.b));
    float sat = (mx - mn) / max(mx, 1e-3);
    float green = clamp((c.g - max(c.r, c.b)) * 10.0, 0.0, 1.0);
    float white = smoothstep(0.55, 0.8, mn);
    float grey = clamp(1.0 - sat * 3.0, 0.0, 1.0) * (1.0 - white);
    float warm = clamp((c.r - c.b) * 3.0, 0.0, 1.0) * (1.0 - green);
    vec4 w = vec4(warm * 0.75 + white * 0.35 + grey * 0.45, grey * 0.8 + warm * 0.3, green * 1.1,
                  white * 0.45 + warm * 0.2);
    vec4 fine = texture(uDetailMap, vWorld.xz * (1.0 / 3.2)) - 0.5;
    vec4 coarse = texture(uDetailMap, vWorld.xz * (1.0 / 27.0) + vec2(0.37, 0.61)) - 0.5;
    // The fine tile fades before it would shimmer; the coarse one carries on to the distance.
    float d = dot(fine, w) * (1.0 - smoothstep(40.0, 90.0, dist)) + dot(coarse, w) * 0.7;
    return c * clamp(1.0 + d * 0.9, 0.4, 1.6);
}
#endif

void main() {
    vec4 base = texture(uMainTex, vUv) * uColor * vColor;
    vec3 n = Normal();
    vec3 toCam = uCameraPos - vWorld;
    float dist = length(toCam);
#if DETAIL
    base.rgb = Detailed(base.rgb, dist);
#endif
    vec3 v = toCam / max(dist, 1e-4);
    vec3 diffuse = base.rgb * (1.0 - uMetallic);
#if SPECULAR
    vec3 specColor = mix(vec3(0.04), base.rgb, uMetallic);
    float shininess = exp2(10.0 * uSmoothness + 1.0);
    float specNorm = (shininess + 8.0) / 25.13;
#endif

    float up = n.y;
    vec3 ambient = up > 0.0 ? mix(uAmbEquator, uAmbSky, up) : mix(uAmbEquator, uAmbGround, -up);
    vec3 color = ambient * diffuse;

    vec3 l = -uSunDir;
    float ndl = max(dot(n, l), 0.0);
    if (ndl > 0.0) {
        float sh = ShadowAt(vWorld, n, dist);
        vec3 sunLit = diffuse;
#if SPECULAR
        vec3 h = normalize(l + v);
        sunLit += specColor * (pow(max(dot(n, h), 0.0), shininess) * specNorm * uSmoothness);
#endif
        color += uSunColor * sh * ndl * sunLit;
    }
#if LAMPS
    vec3 lampDir;
    float lampK;
    vec3 lamps = LampLight(vWorld, n, 4, lampDir, lampK);
#if SPECULAR
    if (lampK > 0.0) {
        vec3 h = normalize(lampDir + v);
        float specular = pow(max(dot(n, h), 0.0), shininess) * specNorm * uSmoothness;
        color += lamps * (diffuse + specColor * specular);
    }
#else
    color += lamps * diffuse;  // nothing when no lamp reaches: every lamp's share is then zero
#endif
#endif
#if WATER
    {
        // Water: the sky mirrored more the flatter it is seen (Schlick's Fresnel from 2 %).
        vec3 r = reflect(-v, n);
        vec3 sky = mix(uSkyHorizon, uSkyZenith, smoothstep(0.0, 0.7, r.y));
        float fresnel = 0.02 + 0.98 * pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 5.0);
        color = mix(color, sky, clamp(fresnel * uReflectivity, 0.0, 1.0));
    }
#endif
    // A soft shoulder on the brightest channel instead of a hard clip, scaling all three alike, so
    // sand under a high sun stays sand-coloured instead of burning to white.
    float peak = max(color.r, max(color.g, color.b));
    if (peak > 0.8) color *= (0.8 + 0.2 * (1.0 - exp(-(peak - 0.8) / 0.2))) / peak;
    color += uEmission.rgb;
    float f = exp(-(uFogDensity * dist) * (uFogDensity * dist));
    color = mix(uFogColor, color, f);
    fragColor = vec4(color, base.a);
}
)";

// SHADE picks the lighting: 0 none, 1 a flat track, 2 a puff, 3 a raindrop, which also fades in
// between 1 and 4 m from the camera. EDGE_NOISE replaces the alpha, so it must run before the
// drop's fade and the discard. With uEdgeNoise 1, a texture alpha of 0.45 ends up as 0.5 at noise
// 0.5, as 1 at noise 0.8 and as 0 at noise 0.2. Fog changes the colour and leaves alpha alone, so
// a distant puff takes the haze's colour but covers as much as before. The shoulder applies only
// to shaded draws; SHADE 0 keeps its brightness.
const char* const UnlitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform vec3 uCameraPos;
uniform float uFogDensity;
uniform vec3 uFogColor;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbEquator;
uniform float uEdgeNoise;
float Hash(vec2 p) {
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}
float Noise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), u.x), mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0, 1.0)), u.x), u.y);
}
void main() {
    vec4 c = texture(uMainTex, vUv) * uColor * vColor;
#if EDGE_NOISE
    {
        // Two octaves fixed in the world fray the soft edge into lobes and bays a metre or two across.
        float n = Noise(vWorld.xz * 0.45) * 0.65 + Noise(vWorld.xz * 1.7) * 0.35;
        float a = texture(uMainTex, vUv).a;
        c.a = uColor.a * vColor.a * smoothstep(0.3, 0.6, a + (n - 0.5) * 0.9 * uEdgeNoise);
    }
#endif
#if SHADE == 3
    // A drop right before the lens is a blur that would veil the whole road: those fade out.
    c.a *= smoothstep(1.0, 4.0, length(uCameraPos - vWorld));
#endif
    if (c.a < 0.004) discard;  // the empty corners of soft sprites cost a blend for nothing
#if SHADE > 0
    {
        const bool puff = SHADE >= 2;
        float sunUp = max(-uSunDir.y, 0.0);
        // A puff catches the sun on its lit side whatever the sun's height, a flat track only as the
        // ground under it does; both take the sky's ambient from above. A raindrop shows the bright
        // sky behind it bent through the water: the haze's colour.
        vec3 light = (puff ? mix(uAmbEquator, uAmbSky, 0.5) : uAmbSky) +
                     uSunColor * (puff ? 0.35 + 0.45 * sunUp : sunUp);
#if SHADE == 3
        light = uFogColor * 2.5 + uSunColor * 0.35;  // a little brighter than the haze
#endif
#if LAMPS
        vec3 lampDir;
        float lampK;
        // A puff or a drop is thin: it throws back a fraction of a beam, or rain turns the beam to fog.
        // Thousands overlap, so they take only the lamp nearest the camera (the lamps come nearest first).
        light += LampLight(vWorld, puff ? normalize(uCameraPos - vWorld) : vec3(0.0, 1.0, 0.0), puff ? 1 : 4, lampDir,
                           lampK) * (puff ? 0.3 : 1.0);
#endif
        c.rgb *= light;
        float peak = max(c.r, max(c.g, c.b));
        if (peak > 0.8) c.rgb *= (0.8 + 0.2 * (1.0 - exp(-(peak - 0.8) / 0.2))) / peak;
    }
#endif
    float d = uFogDensity * length(uCameraPos - vWorld);
    c.rgb = mix(uFogColor, c.rgb, exp(-d * d));
    fragColor = c;
}
)";

// Uses the same locations as MeshVertex for position and matrix, so the same vertex and instance
// data fit both. LitFragment compares its depth straight after the divide by w, without remapping
// -1..1 to 0..1; its uShadowMatrix must therefore be this uViewProj with that remapping already
// included, or shadows land in the wrong place.
const char* const ShadowVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 4) in mat4 aModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (aModel * vec4(aPos, 1.0)); }
)";

// The colour is a filler: the lit shader reads the map through a depth comparison. No texture is
// sampled and nothing is discarded, so a mesh with see-through parts in its texture casts the
// shadow of its whole geometry.
const char* const ShadowFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// Makes its corners from gl_VertexID, so it needs no vertex buffer but must be drawn as 6
// unindexed vertices starting at 0; a count of 3 would fill only the lower right half. Corner (1,
// 0) becomes clip position (1, -1), so vUv starts at the bottom left. Depth 1 puts it on the far
// plane: with the depth test on, the function must be less-or-equal, since plain less fails
// against a buffer cleared to 1.
const char* const FullscreenVertex = R"(
out vec2 vUv;
void main() {
    const vec2 corners[6] = vec2[](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                                   vec2(0.0, 1.0));
    vec2 p = corners[gl_VertexID];
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

// The view ray runs from the near to the far point of the pixel, so no camera position is needed.
// The parts are layered in order: gradient, sun disc and glow, then clouds, which hide up to 92 %
// of the sun, then exposure, then fog. The fog colour is thus not exposed, as in the lit shader.
// At a density of 0.005 the horizon takes 63 % fog, what a mesh 200 m away gets, and straight up
// none. A uSunSize under 0.05 draws no disc, only the glow. uCloudMap must repeat, as its
// coordinates run far past 1.
const char* const SkyFragment = R"(
in vec2 vUv;
out vec4 fragColor;
uniform mat4 uInvViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uTint;
uniform vec3 uGround;
uniform float uExposure;
uniform float uSunSize;
uniform float uThickness;
uniform float uFogDensity;
uniform vec3 uFogColor;
uniform float uClouds;    // share of the sky under cloud
uniform float uDrift;     // metres the clouds have drifted
uniform float uAdapt;     // the eye's adaptation
uniform sampler2D uCloudMap;  // tileable fractal noise, made once: far cheaper than noise per pixel

void main() {
    vec4 far = uInvViewProj * vec4(vUv * 2.0 - 1.0, 1.0, 1.0);
    vec4 near = uInvViewProj * vec4(vUv * 2.0 - 1.0, -1.0, 1.0);
    vec3 d = normalize(far.xyz / far.w - near.xyz / near.w);
    vec3 l = -uSunDir;
    float sunUp = clamp(l.y, -0.2, 1.0);
    float y = d.y;
    // How low and red the sun is: a warm sun light (its blue well below its red) or a sun near the
    // horizon both colour the air round it and along the horizon under it.
    float warmth = clamp((uSunColor.r - uSunColor.b) / max(uSunColor.r, 1e-3) * 2.2 - 0.25, 0.0, 1.0);
    float low = 1.0 - smoothstep(0.0, 0.35, sunUp);
    float dusk = max(warmth, low);
    vec3 tint = uTint * 2.0;
    vec3 zenith = vec3(0.22, 0.42, 0.85) * tint;
    vec3 pale = vec3(0.85, 0.88, 0.92) * tint;
    vec3 sunset = vec3(1.0, 0.55, 0.28) * (0.6 + 0.4 * tint);
    vec2 flatD = normalize(d.xz + vec2(1e-5)), flatL = normalize(l.xz + vec2(1e-5));
    float towards = dot(flatD, flatL) * 0.5 + 0.5;  // 1 under the sun, 0 opposite it
    float band = clamp(uThickness - 1.0, 0.0, 1.0) * 0.6 + dusk * (0.35 + 0.65 * towards * towards);
    vec3 horizon = mix(pale, sunset, clamp(band, 0.0, 1.0));
    vec3 sky = mix(horizon, zenith, pow(clamp(y, 0.0, 1.0), 0.45 / max(uThickness, 0.05)));
    // The evening glow reaches higher up the sky over the sun.
    sky = mix(sky, sunset * 0.9, dusk * towards * towards * (1.0 - smoothstep(0.0, 0.35, y)) * 0.6);
    sky *= 0.35 + 0.65 * smoothstep(-0.15, 0.3, sunUp);
    vec3 ground = uGround * (0.35 + 0.65 * smoothstep(-0.15, 0.3, sunUp));
    vec3 c = y >= 0.0 ? sky : mix(horizon * 0.8, ground, clamp(-y * 6.0, 0.0, 1.0));
    float sd = dot(d, l);
    float disc = smoothstep(1.0 - uSunSize * 0.05, 1.0 - uSunSize * 0.035, sd);
    float glow = pow(max(sd, 0.0), 64.0) * 0.35 + pow(max(sd, 0.0), 8.0) * 0.25 * dusk;
    vec3 sunLight = uSunColor / max(max(uSunColor.r, max(uSunColor.g, uSunColor.b)), 1e-3);
    c += sunLight * (disc * 3.0 * step(0.05, uSunSize) + glow) * step(0.0, y + 0.02) * min(length(uSunColor), 1.5);
    if (uClouds > 0.01 && y > 0.0) {
        // A cloud deck 1.5 km up, seen through the ray: far clouds crowd towards the horizon.
        vec2 p = d.xz / (y + 0.06) * 1.6 + vec2(uDrift * 0.0006, uDrift * 0.0002);
        float n = texture(uCloudMap, p * 0.25).r * 0.65 + texture(uCloudMap, p * 0.9 + 0.3).r * 0.35;
        float cover = smoothstep(1.0 - uClouds * 0.9 - 0.25, 1.0 - uClouds * 0.9 + 0.2, n);
        cover *= smoothstep(0.0, 0.12, y);
        // Lit from the sun's side, greyer underneath the thicker the cover; warm at dusk.
        float lit = 0.75 + 0.25 * clamp(dot(d, l) * 0.5 + 0.5, 0.0, 1.0);
        vec3 cloud = mix(vec3(1.0), vec3(0.62, 0.64, 0.68), clamp(uClouds * 1.2 + n * 0.3 - 0.3, 0.0, 1.0)) * lit;
        cloud = mix(cloud, cloud * vec3(1.15, 0.78, 0.62), dusk * (0.4 + 0.6 * towards));
        cloud *= (0.3 + 0.7 * smoothstep(-0.15, 0.3, sunUp)) * (0.55 + 0.45 * tint.b);
        c = mix(c, cloud, cover * 0.92);
    }
    c *= uExposure * 0.75 * sqrt(uAdapt);
    // Fog reaches the sky at the horizon, as it would along a long ray.
    float fog = 1.0 - exp(-uFogDensity * uFogDensity * 40000.0 * (1.0 - abs(y)));
    c = mix(c, uFogColor, clamp(fog, 0.0, 1.0));
    fragColor = vec4(c, 1.0);
}
)";

// Passes alpha through as well as colour. The sampler has the same name as in the custom preludes,
// so a source texture can be bound the same way for a plain copy and a custom shader.
const char* const CopyFragment = R"(
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D _MainTex;
void main() { fragColor = texture(_MainTex, vUv); }
)";

// Must stand before a custom mesh body, which then adds its own uniforms and main and writes
// fragColor; declaring one of these names again with another type fails to compile. vUv arrives
// with tiling applied and vNormal without unit length, so the body normalises it. Light and fog
// are not applied for it.
const char* const CustomMeshPrelude = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D _MainTex;
uniform vec4 _Color;
)";

// The counterpart for full-screen bodies, paired with FullscreenVertex, which passes on vUv alone.
// A body that reads vWorld, vNormal or vColor does not compile here, so one written for meshes
// cannot simply be reused.
const char* const CustomFullscreenPrelude = R"(
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D _MainTex;
uniform vec4 _Color;
)";

}  // namespace engine::shaders
