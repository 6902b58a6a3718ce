# JUCE is compiled once, in two static libraries: korvane_juce_core (juce_core alone, all that the
# recognition library may use) and korvane_juce (every other module, on top of it). The modules' own
# sources stay private; their include folders and definitions are re-exported so every consumer sees
# one configuration.
set(KORVANE_JUCE_DEFINITIONS
    JUCE_USE_CURL=1 JUCE_WEB_BROWSER=0 JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0
    JUCE_ALSA=1 JUCE_JACK=1
    JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1 JUCE_PLUGINHOST_LADSPA=1 JUCE_PLUGINHOST_VST=0
    JUCE_DEBUG_XERRORS=0)

# JUCE is built with its modal loops, since the tests drive a dispatch loop (runDispatchLoopUntil);
# the program's own code sees them switched off (JUCE's default when the macro is not set), so nothing
# in it can run one. Tests and the screenshot program switch them on again (korvane_test_support).
set(KORVANE_JUCE_EXPORTED_DEFINITIONS_core
    $<FILTER:$<TARGET_PROPERTY:korvane_juce_core,COMPILE_DEFINITIONS>,EXCLUDE,^JUCE_MODAL_LOOPS_PERMITTED>)
set(KORVANE_JUCE_EXPORTED_DEFINITIONS
    $<FILTER:$<TARGET_PROPERTY:korvane_juce,COMPILE_DEFINITIONS>,EXCLUDE,^JUCE_MODAL_LOOPS_PERMITTED>)

# juce_core's source is taken out of its module target and compiled here once; targets that compile
# JUCE themselves (the test plug-in) add it back with korvane_add_juce_core_source.
get_target_property(KORVANE_JUCE_CORE_SOURCES juce_core INTERFACE_SOURCES)
list(FILTER KORVANE_JUCE_CORE_SOURCES INCLUDE REGEX "\\.(c|cpp)$")
set_property(TARGET juce_core PROPERTY INTERFACE_SOURCES "")

add_library(korvane_juce_core STATIC ${KORVANE_JUCE_CORE_SOURCES})
target_link_libraries(korvane_juce_core
    PRIVATE juce::juce_core
    PUBLIC  juce::juce_recommended_config_flags
            $<TARGET_PROPERTY:juce_core,INTERFACE_LINK_LIBRARIES>
            # juce::URL's client on Linux (the update check fetches over https).
            juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
target_compile_definitions(korvane_juce_core
    PUBLIC  ${KORVANE_JUCE_DEFINITIONS}
    INTERFACE ${KORVANE_JUCE_EXPORTED_DEFINITIONS_core})
target_include_directories(korvane_juce_core SYSTEM INTERFACE $<TARGET_PROPERTY:korvane_juce_core,INCLUDE_DIRECTORIES>)

add_library(korvane_juce STATIC)
target_link_libraries(korvane_juce
    PRIVATE juce::juce_core juce::juce_events juce::juce_data_structures
            juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
            juce::juce_audio_processors juce::juce_audio_utils
            juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra juce::juce_dsp
            juce::juce_cryptography
    PUBLIC  korvane_juce_core
            juce::juce_recommended_config_flags
            PkgConfig::JUCE_SYSLIBS)
target_compile_definitions(korvane_juce
    PUBLIC  ${KORVANE_JUCE_DEFINITIONS}
    INTERFACE ${KORVANE_JUCE_EXPORTED_DEFINITIONS})
# JUCE headers are system headers for the project's code, so its warnings stay JUCE's.
target_include_directories(korvane_juce SYSTEM INTERFACE $<TARGET_PROPERTY:korvane_juce,INCLUDE_DIRECTORIES>)

# The JACK client's name, as patchbays list it (JUCE's default is "JUCEJack"). Only the device module
# reads it, so only that source is compiled with it and nothing else is rebuilt for it.
get_target_property(korvane_audio_devices_sources juce_audio_devices INTERFACE_SOURCES)
list(FILTER korvane_audio_devices_sources INCLUDE REGEX "juce_audio_devices\\.cpp$")
set_property(SOURCE ${korvane_audio_devices_sources} APPEND PROPERTY COMPILE_DEFINITIONS JUCE_JACK_CLIENT_NAME="Korvane")

# JUCE's LV2 host makes its instances through a guard of ours, which keeps each instance to the order of
# calls every plug-in may rely on (juceglue/Lv2InstanceGuard.h). Only the source that holds the host is
# compiled with the rename; lilv's own source keeps the real function.
get_target_property(korvane_processors_sources juce_audio_processors INTERFACE_SOURCES)
list(FILTER korvane_processors_sources INCLUDE REGEX "juce_audio_processors\\.cpp$")
set_property(SOURCE ${korvane_processors_sources} APPEND PROPERTY COMPILE_DEFINITIONS
             lilv_plugin_instantiate=korvane_lilv_plugin_instantiate)
target_sources(korvane_juce PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/juceglue/Lv2InstanceGuard.cpp)

# What escapes a message callback (a std::bad_alloc while painting, say) reaches the application, which
# tells that memory ran out, instead of ending the program unexplained. Only the message loop's and the
# windows' sources hold the handlers, so only they are compiled with it.
foreach(module juce_events juce_gui_basics)
    get_target_property(korvane_module_sources ${module} INTERFACE_SOURCES)
    list(FILTER korvane_module_sources INCLUDE REGEX "${module}\\.cpp$")
    set_property(SOURCE ${korvane_module_sources} APPEND PROPERTY COMPILE_DEFINITIONS JUCE_CATCH_UNHANDLED_EXCEPTIONS=1)
endforeach()

foreach(lib korvane_juce_core korvane_juce)
    target_compile_definitions(${lib} PRIVATE JUCE_MODAL_LOOPS_PERMITTED=1)
    # GCC 12 warns inside JUCE's own sources; private, so the project's code keeps the warning.
    target_compile_options(${lib} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
    # ThreadSanitizer must see JUCE's own atomics (the queues' index keeper lives in juce_core), so the
    # sanitized build instruments JUCE as well.
    if(KORVANE_TSAN)
        target_compile_options(${lib} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    endif()
endforeach()

# For a target that compiles the JUCE modules itself.
function(korvane_add_juce_core_source target)
    target_sources(${target} PRIVATE ${KORVANE_JUCE_CORE_SOURCES})
endfunction()
