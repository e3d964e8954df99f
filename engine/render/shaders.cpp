#include "engine/render/shaders.h"

namespace engine::shaders {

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
    // The inverse transpose keeps normals right under non-uniform scale.
    vNormal = transpose(inverse(mat3(aModel))) * aNormal;
    vUv = aUv * uTilingOffset.xy + uTilingOffset.zw;
    vColor = aColor;
    gl_Position = uViewProj * w;
}
)";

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
uniform float uHasNormalMap;
uniform vec3 uCameraPos;
uniform vec3 uSunDir;     // the way the sunlight travels
uniform vec3 uSunColor;   // colour times intensity; black without a sun
uniform vec3 uAmbSky;
uniform vec3 uAmbEquator;
uniform vec3 uAmbGround;
uniform float uFogDensity;
uniform vec3 uFogColor;
uniform int uLightCount;
uniform vec4 uLightPos[4];    // xyz position, w: 1 spot, 2 point
uniform vec4 uLightDir[4];    // xyz direction, w: cosine of the half cone
uniform vec4 uLightColor[4];  // rgb colour times intensity, a: range
uniform highp sampler2DShadow uShadowMap;
uniform mat4 uShadowMatrix[2];
uniform float uCascadeFar[2];
uniform int uCascades;
uniform int uShadowMode;      // 0 off, 1 hard, 2 soft
uniform float uShadowStrength;
uniform float uReceiveShadows;
uniform vec2 uShadowTexel;
uniform float uShadowNormalBias[2];  // one shadow texel in metres, per cascade

float ShadowAt(vec3 world, vec3 n, float viewDist) {
    if (uShadowMode == 0 || uReceiveShadows < 0.5) return 1.0;
    int c = (uCascades > 1 && viewDist > uCascadeFar[0]) ? 1 : 0;
    if (viewDist > uCascadeFar[uCascades - 1]) return 1.0;
    // Looking up the map a little off the surface keeps it from shadowing itself.
    vec4 p = uShadowMatrix[c] * vec4(world + n * uShadowNormalBias[c] * 1.5, 1.0);
    vec3 s = p.xyz / p.w;
    if (s.z > 1.0) return 1.0;
    float lit;
    if (uShadowMode == 1) {
        lit = texture(uShadowMap, s);
    } else {
        // Four filtered taps half a texel around the point: a soft edge about two texels wide.
        lit = 0.0;
        for (int i = 0; i < 4; ++i) {
            vec2 o = vec2(float(i & 1) - 0.5, float(i >> 1) - 0.5) * uShadowTexel;
            lit += texture(uShadowMap, s + vec3(o, 0.0));
        }
        lit *= 0.25;
    }
    return mix(1.0, lit, uShadowStrength);
}

vec3 Normal() {
    vec3 n = normalize(vNormal);
    if (uHasNormalMap > 0.5) {
        // Tangent frame from screen derivatives: no tangents needed in the vertex data.
        vec3 dp1 = dFdx(vWorld), dp2 = dFdy(vWorld);
        vec2 duv1 = dFdx(vUv), duv2 = dFdy(vUv);
        vec3 t = dp1 * duv2.y - dp2 * duv1.y;
        vec3 b = dp2 * duv1.x - dp1 * duv2.x;
        float m = inversesqrt(max(dot(t, t), dot(b, b)) + 1e-12);
        vec3 tn = texture(uNormalMap, vUv).xyz * 2.0 - 1.0;
        n = normalize(mat3(t * m, b * m, n) * tn);
    }
    return gl_FrontFacing ? n : -n;
}

void main() {
    vec4 base = texture(uMainTex, vUv) * uColor * vColor;
    vec3 n = Normal();
    vec3 toCam = uCameraPos - vWorld;
    float dist = length(toCam);
    vec3 v = toCam / max(dist, 1e-4);
    vec3 diffuse = base.rgb * (1.0 - uMetallic);
    vec3 specColor = mix(vec3(0.04), base.rgb, uMetallic);
    float shininess = exp2(10.0 * uSmoothness + 1.0);
    float specNorm = (shininess + 8.0) / 25.13;

    float up = n.y;
    vec3 ambient = up > 0.0 ? mix(uAmbEquator, uAmbSky, up) : mix(uAmbEquator, uAmbGround, -up);
    vec3 color = ambient * diffuse;

    vec3 l = -uSunDir;
    float ndl = max(dot(n, l), 0.0);
    if (ndl > 0.0) {
        float sh = ShadowAt(vWorld, n, dist);
        vec3 h = normalize(l + v);
        float specular = pow(max(dot(n, h), 0.0), shininess) * specNorm * uSmoothness;
        color += uSunColor * sh * ndl * (diffuse + specColor * specular);
    }
    for (int i = 0; i < 4; ++i) {
        if (i >= uLightCount) break;
        vec3 d = uLightPos[i].xyz - vWorld;
        float dl = length(d);
        vec3 ll = d / max(dl, 1e-4);
        float r = dl / max(uLightColor[i].a, 1e-4);
        float att = clamp(1.0 - r * r, 0.0, 1.0);
        att *= att;
        if (uLightPos[i].w < 1.5) {
            float cosA = dot(-ll, uLightDir[i].xyz);
            att *= smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.25), cosA);
        }
        float nl = max(dot(n, ll), 0.0);
        vec3 h = normalize(ll + v);
        float specular = pow(max(dot(n, h), 0.0), shininess) * specNorm * uSmoothness;
        color += uLightColor[i].rgb * att * nl * (diffuse + specColor * specular);
    }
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
void main() {
    vec4 c = texture(uMainTex, vUv) * uColor * vColor;
    if (c.a < 0.004) discard;  // the empty corners of soft sprites cost a blend for nothing
    float d = uFogDensity * length(uCameraPos - vWorld);
    c.rgb = mix(uFogColor, c.rgb, exp(-d * d));
    fragColor = c;
}
)";

const char* const ShadowVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 4) in mat4 aModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (aModel * vec4(aPos, 1.0)); }
)";

const char* const ShadowFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

const char* const FullscreenVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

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
void main() {
    vec4 far = uInvViewProj * vec4(vUv * 2.0 - 1.0, 1.0, 1.0);
    vec4 near = uInvViewProj * vec4(vUv * 2.0 - 1.0, -1.0, 1.0);
    vec3 d = normalize(far.xyz / far.w - near.xyz / near.w);
    vec3 l = -uSunDir;
    float sunUp = clamp(l.y, -0.2, 1.0);
    // Rayleigh-like blue at the zenith, paler and warmer towards the horizon, thicker air is redder.
    vec3 zenith = vec3(0.22, 0.42, 0.85) * (uTint * 2.0);
    vec3 horizon = mix(vec3(0.85, 0.88, 0.92), vec3(1.0, 0.62, 0.35), clamp(uThickness - 1.0, 0.0, 1.0) * 0.6 +
                   (1.0 - smoothstep(0.0, 0.35, sunUp)) * 0.5) * (uTint * 2.0);
    float y = d.y;
    vec3 sky = mix(horizon, zenith, pow(clamp(y, 0.0, 1.0), 0.45 / max(uThickness, 0.05)));
    sky *= 0.35 + 0.65 * smoothstep(-0.15, 0.3, sunUp);
    vec3 ground = uGround * (0.35 + 0.65 * smoothstep(-0.15, 0.3, sunUp));
    vec3 c = y >= 0.0 ? sky : mix(horizon * 0.8, ground, clamp(-y * 6.0, 0.0, 1.0));
    float sd = dot(d, l);
    float disc = smoothstep(1.0 - uSunSize * 0.05, 1.0 - uSunSize * 0.035, sd);
    float glow = pow(max(sd, 0.0), 64.0) * 0.35;
    c += uSunColor * (disc * 3.0 + glow) * step(0.0, y + 0.02);
    c *= uExposure * 0.75;
    // Fog reaches the sky at the horizon, as it would along a long ray.
    float fog = 1.0 - exp(-uFogDensity * uFogDensity * 40000.0 * (1.0 - abs(y)));
    c = mix(c, uFogColor, clamp(fog, 0.0, 1.0));
    fragColor = vec4(c, 1.0);
}
)";

const char* const CopyFragment = R"(
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D _MainTex;
void main() { fragColor = texture(_MainTex, vUv); }
)";

const char* const CustomMeshPrelude = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D _MainTex;
uniform vec4 _Color;
)";

const char* const CustomFullscreenPrelude = R"(
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D _MainTex;
uniform vec4 _Color;
)";

}  // namespace engine::shaders
