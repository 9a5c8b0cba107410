// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_ENTRY_POINT_INFO_H_
#define SRC_VESK_READER_SPIRV_ENTRY_POINT_INFO_H_

#include <cstdint>
#include <string>
#include <utility>

#include "vesk/ast/pipeline_stage.h"
#include "vesk/utils/vector.h"

namespace vesk::reader::spirv {

/// A workgroup size; {0, 0, 0} means none.
struct WorkgroupDims {
    /// The x size
    uint32_t x = 0;
    /// The y size
    uint32_t y = 0;
    /// The z size
    uint32_t z = 0;
};

/// What the function emitter needs to know about one OpEntryPoint.
struct EntryPointRecord {
    /// Constructor
    /// @param the_name the entry-point name
    /// @param the_stage the pipeline stage
    /// @param the_owns_inner_function true for the first record of its function
    /// @param the_inner_name the name of the function implementing the entry point
    /// @param the_inputs the Input interface variables, ascending
    /// @param the_outputs the Output interface variables, ascending
    /// @param the_workgroup_size the workgroup size
    EntryPointRecord(std::string the_name,
                     ast::PipelineStage the_stage,
                     bool the_owns_inner_function,
                     std::string&& the_inner_name,
                     utils::Vector<uint32_t, 8>&& the_inputs,
                     utils::Vector<uint32_t, 8>&& the_outputs,
                     WorkgroupDims the_workgroup_size)
        : name(std::move(the_name)),
          stage(the_stage),
          owns_inner_function(the_owns_inner_function),
          inner_name(std::move(the_inner_name)),
          inputs(std::move(the_inputs)),
          outputs(std::move(the_outputs)),
          workgroup_size(the_workgroup_size) {}
    /// Copy constructor
    EntryPointRecord(const EntryPointRecord&) = default;
    /// Move constructor
    EntryPointRecord(EntryPointRecord&&) = default;
    /// Destructor
    ~EntryPointRecord() = default;
    /// Copy assignment
    /// @returns this record
    EntryPointRecord& operator=(const EntryPointRecord&) = default;
    /// Move assignment
    /// @returns this record
    EntryPointRecord& operator=(EntryPointRecord&&) = default;

    /// The OpEntryPoint name, unchanged
    std::string name;
    /// The pipeline stage
    ast::PipelineStage stage = ast::PipelineStage::kNone;
    /// True for the first record of its function: that one emits the implementing function
    bool owns_inner_function = false;
    /// The name of the function that implements the entry point; never empty, never `name`
    std::string inner_name;
    /// Ids of the interface variables of storage class Input, each once, ascending
    utils::Vector<uint32_t, 8> inputs;
    /// Ids of the interface variables of storage class Output, each once, ascending
    utils::Vector<uint32_t, 8> outputs;
    /// The workgroup size; {0, 0, 0} unless the stage is compute and a size is known
    WorkgroupDims workgroup_size;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_ENTRY_POINT_INFO_H_
