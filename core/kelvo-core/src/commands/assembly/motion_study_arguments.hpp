#pragma once
// query.motion_study's arguments as the study's typed request, and the study as its reply.
#include "assembly/motion_study.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

assembly::StudyRequest study_request(const json& args);
json study_json(const assembly::MotionStudy& study);

}  // namespace kelvo::bus
