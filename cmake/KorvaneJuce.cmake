# JUCE is compiled once into korvane_juce; the modules' own sources stay private to it, while their
# include folders and definitions are re-exported so every consumer sees one configuration.
add_library(korvane_juce STATIC)
target_link_libraries(korvane_juce
    PRIVATE juce::juce_core juce::juce_events juce::juce_data_structures
            juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
            juce::juce_audio_processors juce::juce_audio_utils
            juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra juce::juce_dsp
    PUBLIC  juce::juce_recommended_config_flags
            PkgConfig::JUCE_SYSLIBS)
target_compile_definitions(korvane_juce
    PUBLIC  JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0 JUCE_STANDALONE_APPLICATION=1
            JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0
            JUCE_MODAL_LOOPS_PERMITTED=1
            JUCE_ALSA=1 JUCE_JACK=1
            JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1 JUCE_PLUGINHOST_LADSPA=1 JUCE_PLUGINHOST_VST=0
            JUCE_DEBUG_XERRORS=0
    INTERFACE $<TARGET_PROPERTY:korvane_juce,COMPILE_DEFINITIONS>)
# JUCE headers are system headers for the project's code, so its warnings stay JUCE's.
target_include_directories(korvane_juce SYSTEM INTERFACE $<TARGET_PROPERTY:korvane_juce,INCLUDE_DIRECTORIES>)
target_compile_options(korvane_juce PUBLIC $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
# ThreadSanitizer must see JUCE's own atomics (the queues' index keeper lives in juce_core), so the
# sanitized build instruments JUCE as well.
if(KORVANE_TSAN)
    target_compile_options(korvane_juce PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
endif()
