// The ground at low quality: the stage's colour map lit by the sun, the sky's ambient and the cars'
// lamps, then fogged. No detail patterns, shadows, specular or normal map: one texture read a pixel.
uniform vec3 uCameraPos;
uniform vec3 uSunDir;    // the way the sunlight travels
uniform vec3 uSunColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbEquator;
uniform float uFogDensity;
uniform vec3 uFogColor;

void main() {
    vec4 base = texture(_MainTex, vUv) * _Color * vColor;
    vec3 n = normalize(vNormal);
    n = gl_FrontFacing ? n : -n;
    vec3 light = mix(uAmbEquator, uAmbSky, clamp(n.y, 0.0, 1.0)) + uSunColor * max(dot(n, -uSunDir), 0.0);
    vec3 lampDir;
    float lampK;
    light += LampLight(vWorld, n, 4, lampDir, lampK);
    vec3 color = base.rgb * light;
    // The same soft shoulder as the full ground, so the two qualities agree on bright sand.
    float peak = max(color.r, max(color.g, color.b));
    if (peak > 0.8) color *= (0.8 + 0.2 * (1.0 - exp(-(peak - 0.8) / 0.2))) / peak;
    float f = uFogDensity * length(uCameraPos - vWorld);
    fragColor = vec4(mix(uFogColor, color, exp(-f * f)), base.a);
}
