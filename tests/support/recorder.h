// A component that writes every engine call it gets into a shared list, for order tests.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"

struct Recorder : engine::Component {
    std::vector<std::string>* log;
    std::string tag;
    Recorder(std::vector<std::string>* l, std::string t) : log(l), tag(std::move(t)) {}

    void Put(const char* what) { log->push_back(tag + ":" + what); }
    void Awake() override { Put("Awake"); }
    void OnEnable() override { Put("OnEnable"); }
    void OnDisable() override { Put("OnDisable"); }
    void Start() override { Put("Start"); }
    void FixedUpdate() override { Put("FixedUpdate"); }
    void Update() override { Put("Update"); }
    void LateUpdate() override { Put("LateUpdate"); }
    void OnDestroy() override { Put("OnDestroy"); }
};
