#include "tools/display_elements/status_labels.hpp"

#include <iostream>

#include <opencv2/imgproc.hpp>

namespace vexmoro {

namespace {
void label(cv::Mat& image, const std::string& text, cv::Point origin, double scale, const cv::Scalar& colour) {
    cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, colour, 1, cv::LINE_AA);
}
}  // namespace

void ActiveModeNameElement::update(const ElementArgs& args) {
    args.check("update", {"name"});
    Value name = args.get("name");
    if (!name.is_none()) _active_mode_text = name.as_text();
}

void ActiveModeNameElement::update_display(cv::Mat& image) {
    if (_active_mode_text) label(image, *_active_mode_text, {10, 30}, 0.7, cv::Scalar(0, 0, 0));
}

void DrawFPSElement::update(const ElementArgs& args) {
    args.check("update", {"fps"});
    Value fps = args.get("fps");
    if (!fps.is_none()) _fps = fps.as_text();
}

void DrawFPSElement::update_display(cv::Mat& image) {
    if (_fps) label(image, *_fps, {590, 455}, 0.7, cv::Scalar(0, 0, 0));
}

void TranscribeModeElement::update(const ElementArgs& args) {
    args.check("update", {"transcribing"});
    _transcribing = args.get("transcribing").truthy();
}

void TranscribeModeElement::update_display(cv::Mat& image) {
    if (_transcribing) label(image, "Transcribe mode on", {10, 440}, 0.7, _colour_dict.at("red"));
}

void CorrectionModeElement::update(const ElementArgs& args) {
    args.check("update", {"correction_mode", "transcriber_required"});
    _correction_mode = args.get("correction_mode").truthy();
    _transcriber_required = args.get("transcriber_required").truthy();
}

void CorrectionModeElement::update_display(cv::Mat& image) {
    if (_correction_mode) label(image, "Correction mode on", {453, 440}, 0.5, _colour_dict.at("blue"));
    if (_transcriber_required)
        label(image, "Please first activate Transcribe mode", {335, 440}, 0.5, _colour_dict.at("blue"));
}

void SpeakerIdElement::update(const ElementArgs& args) {
    args.check("update", {"speaker_identification"});
    Value value = args.get("speaker_identification");
    std::cout << "speakerID_element:  " << value.str() << std::endl;
    _speaker_id = value.truthy();
}

void SpeakerIdElement::update_display(cv::Mat& image) {
    if (_speaker_id) label(image, "Speaker Identification on", {440, 45}, 0.5, _colour_dict.at("orange"));
}

void SpeakerLockedElement::update(const ElementArgs& args) {
    args.check("update", {"speaker_locked"});
    _speaker_locked = args.get("speaker_locked").truthy();
}

void SpeakerLockedElement::update_display(cv::Mat& image) {
    if (_speaker_locked) label(image, "Speaker Locked", {480, 45}, 0.5, _colour_dict.at("orange"));
}

}  // namespace vexmoro
