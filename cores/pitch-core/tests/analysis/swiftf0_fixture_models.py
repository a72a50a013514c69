"""Writes small models with the pitch model's interface into a folder.

probe.onnx        pitch[k] = audio[256 k] (float64), confidence[k] = m / 2^20,
                  for m input samples and max(1, m // 256) frames: every frame
                  tells which input sample it came from and how long its run was
slow.onnx         probe, plus m // 1000 products of a 512 x 512 matrix per run
wrong_names.onnx  probe with the pitch output named "f0"
wrong_shape.onnx  probe with a pitch of shape [F] instead of [1, F]
wrong_type.onnx   probe with a float32 pitch
rounded_confidence.onnx  probe whose confidence is 1 + 2^-23 everywhere
invalid_confidence.onnx  probe whose confidence is 1.5 everywhere
sure_200hz.onnx   pitch 200 Hz and confidence 1 in every frame, whatever it hears

Usage: swiftf0_fixture_models.py FOLDER (Debian's python3 with python3-onnx).
"""
import os
import sys

import numpy as np
from onnx import TensorProto, checker, helper, numpy_helper, save


def const(name, value, dtype):
    return helper.make_node("Constant", [], [name], value=numpy_helper.from_array(np.array(value, dtype=dtype), name))


def build(pitch_name="pitch", pitch_rank=2, pitch_type=TensorProto.DOUBLE, slow=False, confidence=None,
          pitch_hz=None):
    nodes = [
        const("one_index", 1, np.int64),
        const("hop", 256, np.int64),
        const("one", 1, np.int64),
        const("zero", 0, np.int64),
        const("flat_shape", [-1], np.int64),
        const("axis0", [0], np.int64),
        const("row", [1], np.int64),
        const("scale", 1.0 / 1048576.0, np.float32),
        const("fixed_confidence", 0.0 if confidence is None else confidence, np.float32),
        const("fixed_pitch", 0.0 if pitch_hz is None else pitch_hz, np.float64),
        helper.make_node("Shape", ["audio"], ["shape"]),
        helper.make_node("Gather", ["shape", "one_index"], ["m"]),
        helper.make_node("Div", ["m", "hop"], ["whole_hops"]),
        helper.make_node("Max", ["whole_hops", "one"], ["frames"]),
        helper.make_node("Range", ["zero", "frames", "one"], ["frame_index"]),
        helper.make_node("Mul", ["frame_index", "hop"], ["sample_index"]),
        helper.make_node("Reshape", ["audio", "flat_shape"], ["flat"]),
        helper.make_node("Gather", ["flat", "sample_index"], ["first_samples"]),
        helper.make_node("Cast", ["m"], ["m_float"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["m_float", "scale"], ["length_code"]),
        helper.make_node("Unsqueeze", ["frames", "axis0"], ["frames_1d"]),
        helper.make_node("Cast", ["first_samples"], ["pitch_values"], to=pitch_type) if pitch_hz is None else
        helper.make_node("Expand", ["fixed_pitch", "frames_1d"], ["pitch_values"]),
        helper.make_node("Concat", ["row", "frames_1d"], ["output_shape"], axis=0),
        helper.make_node("Expand", ["length_code" if confidence is None else "fixed_confidence", "output_shape"],
                         ["confidence_plain"]),
    ]
    if pitch_rank == 2:
        nodes.append(helper.make_node("Unsqueeze", ["pitch_values", "axis0"], [pitch_name]))
    else:
        nodes.append(helper.make_node("Identity", ["pitch_values"], [pitch_name]))

    initializers = []
    if slow:
        # A loop of matrix products whose trip count grows with the input; its
        # result is multiplied by zero into the confidence so that it must run.
        initializers.append(numpy_helper.from_array(np.full((512, 512), 1.0 / 512.0, np.float32), "weights"))
        body = helper.make_graph(
            [helper.make_node("Identity", ["cond_in"], ["cond_out"]),
             helper.make_node("MatMul", ["state_in", "weights"], ["state_out"])],
            "product",
            [helper.make_tensor_value_info("iteration", TensorProto.INT64, []),
             helper.make_tensor_value_info("cond_in", TensorProto.BOOL, []),
             helper.make_tensor_value_info("state_in", TensorProto.FLOAT, [512, 512])],
            [helper.make_tensor_value_info("cond_out", TensorProto.BOOL, []),
             helper.make_tensor_value_info("state_out", TensorProto.FLOAT, [512, 512])])
        nodes += [
            const("thousand", 1000, np.int64),
            const("keep_going", True, np.bool_),
            const("nothing", 0.0, np.float32),
            helper.make_node("Div", ["m", "thousand"], ["trips"]),
            helper.make_node("Mul", ["weights", "fmin"], ["state"]),
            helper.make_node("Loop", ["trips", "keep_going", "state"], ["state_final"], body=body),
            helper.make_node("ReduceSum", ["state_final"], ["total"], keepdims=0),
            helper.make_node("Mul", ["total", "nothing"], ["zero_total"]),
            helper.make_node("Add", ["confidence_plain", "zero_total"], ["confidence"]),
        ]
    else:
        nodes.append(helper.make_node("Identity", ["confidence_plain"], ["confidence"]))

    pitch_shape = [1, "frames"] if pitch_rank == 2 else ["frames"]
    graph = helper.make_graph(
        nodes, "swiftf0_fixture",
        [helper.make_tensor_value_info("audio", TensorProto.FLOAT, [1, "samples"]),
         helper.make_tensor_value_info("fmin", TensorProto.FLOAT, []),
         helper.make_tensor_value_info("fmax", TensorProto.FLOAT, [])],
        [helper.make_tensor_value_info(pitch_name, pitch_type, pitch_shape),
         helper.make_tensor_value_info("confidence", TensorProto.FLOAT, [1, "frames"])],
        initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    checker.check_model(model)
    return model


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    models = {
        "probe": build(),
        "slow": build(slow=True),
        "wrong_names": build(pitch_name="f0"),
        "wrong_shape": build(pitch_rank=1),
        "wrong_type": build(pitch_type=TensorProto.FLOAT),
        "rounded_confidence": build(confidence=np.float32(1.0) + np.float32(2.0 ** -23)),
        "invalid_confidence": build(confidence=1.5),
        "sure_200hz": build(confidence=1.0, pitch_hz=200.0),
    }
    for name, model in models.items():
        save(model, os.path.join(folder, name + ".onnx"))


if __name__ == "__main__":
    main()
